// The desktop's own folder chooser, shown without holding the caller.
#pragma once

#include "os/dialog_answer.h"

namespace quarn::os {

// Shows the native folder chooser (no owner window, title, filter or start
// folder) and returns at once, from any thread: no thread waits while it is
// open, the program's windows stay usable, and several choosers may be open
// together. `answer` gets the chosen folder's path (see dialog_answer.h).
void show_folder_dialog(DialogAnswer answer);

}  // namespace quarn::os
