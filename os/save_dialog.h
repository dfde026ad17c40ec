// The desktop's own save dialog, shown without holding the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "os/dialog_answer.h"

namespace quarn::os {

struct SaveDialogSettings {
  std::string suggested_name;  // the name box's text, unchanged
  std::string filter_name;     // the one file type offered
  std::string filter_pattern;  // its glob, e.g. "*.html"
  std::string start_folder;    // empty: the system's choice
};

// Shows the native save dialog (system title and start folder unless one is
// given, no owner window, asks before replacing a file) and returns at once,
// from any thread: no thread waits while it is open, the program's windows
// stay usable, and several dialogs may be open together. `answer` gets the
// chosen path (see dialog_answer.h).
void show_save_dialog(SaveDialogSettings settings, DialogAnswer answer);

#if QUARN_TEST_HOOKS
namespace testing {
using SaveDialogStandIn = std::function<std::optional<std::string>(const SaveDialogSettings&)>;
// While set, show_save_dialog shows nothing: `stand_in` runs on the main
// thread in the dialog's place and its result is the answer. An empty
// function restores the real dialog.
void set_save_dialog_stand_in(SaveDialogStandIn stand_in);
}  // namespace testing
#endif

}  // namespace quarn::os
