// What choosing an item does in this application: the page's own items go to
// the pages as the menu event, Close Window asks the window to close, Quit ends
// the program, About shows the application's name, version and icon.
#pragma once

#include <memory>

#include "shell/app/shell.h"
#include "shell/groups/menu/menu_display.h"

namespace quarn::shell::menu {

std::shared_ptr<const MenuHandlers> menu_handlers(App& app);

}  // namespace quarn::shell::menu
