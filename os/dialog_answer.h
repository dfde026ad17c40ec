// How a system file dialog reports that it closed, whichever dialog and
// platform: the path the user chose, or none.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quarn::os {

// Runs exactly once, on the main thread (the thread of the event loop), after
// the call that showed the dialog has returned, never inside it. Gets the
// chosen path as the dialog gives it, or none when the user cancelled, the
// choice has no local path, or no dialog could be shown.
using DialogAnswer = std::function<void(std::optional<std::string> path)>;

}  // namespace quarn::os
