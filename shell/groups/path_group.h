// The "path" group: the base folders by the page's numbers (os/base_folder.h)
// and path text by the rules of page_path.h.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_path_group();

}  // namespace quarn::shell
