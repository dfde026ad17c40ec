// See setup_app.h.
#include "host/src/main/setup_app.h"

#include "host/src/main/test_overrides.h"
#include "shell/plugins/updater/updater_plugin.h"

namespace quarn::host {

void setup_app(shell::App& app) {
  // Without its plug-in the updater's commands are refused by the shell as
  // "plugin updater not found"; the program runs on.
  auto environment = shell::plugins::UpdaterEnvironment::for_program(app.context().configuration.identifier);
  test_overrides::adjust_updater(environment);
  (void)app.add_plugin(shell::plugins::make_updater_plugin(std::move(environment)));
}

}  // namespace quarn::host
