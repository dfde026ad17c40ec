// How a command that waits for the user (a system dialog) gives its answer
// later, instead of returning it.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace quarn::commands {

// The command's one answer: its JSON text, or the error text for the page.
// Called exactly once, from whichever thread finishes the command.
using Answer = std::function<void(Result<std::string>)>;

}  // namespace quarn::commands
