// See builtin_groups.h. One line per group; a group not listed here is not
// built yet and its calls answer "plugin <group> not found".
#include "shell/groups/builtin_groups.h"

#include "shell/app/shell.h"
#include "shell/groups/command_group.h"
#include "shell/groups/resources_group.h"

namespace quarn::shell {

Status register_builtin_groups(App& app) {
  QUARN_TRY(resources, app.add_group(make_resources_group()));
  (void)resources;
  return ok_status();
}

}  // namespace quarn::shell
