// The "resources" group: "close" releases a handle that a command of any group
// or plug-in handed to the calling window (shell/resources/resource_table.h).
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_resources_group();

}  // namespace quarn::shell
