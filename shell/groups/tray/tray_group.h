// The "tray" group: tray icons as handles, each a StatusNotifierItem
// (status_notifier_item.h). Arguments, `rid` being the tray's handle:
//   new {options?: {id, icon: image handle, menu: menu handle, tooltip, title,
//        menuOnLeftClick (default true), iconAsTemplate, tempDirPath}} -> {rid, id}
//   get_by_id {id} -> the caller's handle of that tray, or null
//   remove_by_id {id}: the icon goes from the desktop and its handle closes
//   set_icon {rid, icon: image handle | null}; set_menu {rid, menu: menu handle | null}
//   set_tooltip {rid, tooltip: text | null}; set_title {rid, title: text | null}
//   set_visible {rid, visible}; set_show_menu_on_left_click {rid, onLeft}
//   set_temp_dir_path {rid, path: text | null}: icons travel as pixels over
//   D-Bus here, so no files are written; the path is checked and kept.
//   set_icon_as_template {rid, asTemplate}: template icons belong to another
//   desktop; checked and ignored.
// Clicks reach every page as the tray event {id, type: "Click", button: "Left" |
// "Middle" | "Right", position: {x, y}} (screen pixels); menu choices as the
// menu event. A tray goes from the desktop when its window closes.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_tray_group();

}  // namespace quarn::shell
