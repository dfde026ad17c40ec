// The desktop's own save dialog, for commands that run on worker threads.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quarn::os {

struct SaveDialogSettings {
  std::string suggested_name;  // the name box's text, unchanged
  std::string filter_name;     // the one file type offered
  std::string filter_pattern;  // its glob, e.g. "*.html"
  std::string start_folder;    // empty: the system's choice
};

// Shows the native save dialog (system title and start folder, no owner
// window, asks before replacing a file) on the main thread and blocks the
// calling thread until it closes. Answers the chosen path as the dialog gives
// it, or none when the user cancelled or no dialog could be shown.
std::optional<std::string> pick_save_path(const SaveDialogSettings& settings);

#if QUARN_TEST_HOOKS
namespace testing {
using SaveDialogStandIn = std::function<std::optional<std::string>(const SaveDialogSettings&)>;
// While set, pick_save_path answers from `stand_in` and shows nothing; an
// empty function restores the real dialog.
void set_save_dialog_stand_in(SaveDialogStandIn stand_in);
}  // namespace testing
#endif

}  // namespace quarn::os
