// The "app" group: who the program is (version, name, identifier), the shell's
// own version, how this build is packaged, and the default window icon.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_app_group();

}  // namespace quarn::shell
