// The desktop's native file chooser (GTK) behind the save and folder dialogs:
// built and shown on the main thread, answering when it closes.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "os/dialog_answer.h"

namespace quarn::os {

// Queues the work on the main thread and returns: there `make_chooser` builds
// the chooser, not yet shown, which is shown; `answer` gets the accepted
// file's local path when it closes. Without a display nothing is built and
// the answer is none.
void show_native_file_chooser(std::function<GtkFileChooserNative*()> make_chooser, DialogAnswer answer);

}  // namespace quarn::os
