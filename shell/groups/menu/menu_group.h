// The "menu" group: menus and their items as handles (menu_items.h describes
// items). Arguments, `rid` being the handle of the menu or item acted on:
//   new {kind, options} -> {rid, id}; create_default {} -> {rid, id}
//   append / prepend {rid, items}; insert {rid, items, position}
//   remove {rid, item: handle}; remove_at {rid, position} -> item or null
//   items {rid} -> [item]; get {rid, id} -> item or null (the first below, depth first)
//   text / set_text {rid, text}; is_enabled / set_enabled {rid, enabled};
//   is_checked / set_checked {rid, checked}; set_accelerator {rid, accelerator: text | null};
//   set_icon {rid, icon: image handle | null}
//   popup {rid, label?, at?: {x, y, unit?}}: a context menu over that window's page
//   (default: the caller), at that point or at the pointer
//   set_as_window_menu {rid, label?}: that window's menu bar; set_as_app_menu {rid}:
//   the menu bar of every window without one of its own
//   set_as_windows_menu_for_nsapp, set_as_help_menu_for_nsapp {rid}: application
//   menus of another desktop; this desktop has none, so they check the handle
//   and do nothing.
// Choosing an item sends {"id"} to every page as the menu event (page_events.h).
// Menu bars a window set go when that window closes.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_menu_group();

}  // namespace quarn::shell
