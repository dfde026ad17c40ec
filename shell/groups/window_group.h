// The "window" group: a window's geometry, state and monitors, and what a page
// may do to it (minimize, maximize, move, resize, close, drag...). Each command
// acts on the calling window or on the one its `label` argument names.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_window_group();

}  // namespace quarn::shell
