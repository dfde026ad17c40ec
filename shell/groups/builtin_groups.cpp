// See builtin_groups.h. One line per group; a group not listed here is not
// built yet and its calls answer "plugin <group> not found".
#include "shell/groups/builtin_groups.h"

#include "shell/app/shell.h"
#include "shell/groups/event_group.h"
#include "shell/groups/app_group.h"
#include "shell/app/command_group.h"
#include "shell/groups/image/image_group.h"
#include "shell/groups/menu/menu_group.h"
#include "shell/groups/path_group.h"
#include "shell/groups/resources_group.h"
#include "shell/groups/tray/tray_group.h"
#include "shell/groups/webview_group.h"
#include "shell/groups/window_group.h"

namespace quarn::shell {

Status register_builtin_groups(App& app) {
  for (auto make : {make_app_group, make_event_group, make_image_group, make_menu_group, make_path_group,
                    make_resources_group, make_tray_group, make_webview_group, make_window_group}) {
    if (auto added = app.add_group(make()); !added) return added;
  }
  return ok_status();
}

}  // namespace quarn::shell
