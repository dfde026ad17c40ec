// The desktop's own folder chooser, for commands that run on worker threads.
#pragma once

#include <optional>
#include <string>

namespace quarn::os {

// Shows the native folder chooser (no owner window, title, filter or start
// folder) on the main thread and blocks the calling thread until it closes;
// the program's windows stay usable meanwhile. Answers the chosen folder's
// path, or none when the user cancelled or no chooser could be shown.
std::optional<std::string> pick_folder();

}  // namespace quarn::os
