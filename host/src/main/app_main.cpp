// See app_main.h.
#include "host/src/main/app_main.h"

#include "host/src/main/context_thread.h"
#include "host/src/main/dispatch_command.h"
#include "host/src/main/setup_app.h"
#include "host/src/main/test_overrides.h"
#include "shell/app/fatal_stop.h"
#include "shell/app/shell.h"
#include "shell/bridge/command_bridge.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugins/process/process_plugin.h"
#include "shell/plugins/shell/shell_plugin.h"

namespace quarn::host {

// Builds the shell in a fixed order: three plug-ins, the set-up hook, the command handler and the
// bridge. Only then is the context built, and the test overrides are applied to it. run takes
// ownership of both the builder and the context, and a failed run ends in fatal_stop with the
// run's error text.
void app_main() {
  shell::ShellBuilder builder;
  builder.plugin(shell::plugins::make_fs_plugin())
      .plugin(shell::plugins::make_shell_plugin())
      .plugin(shell::plugins::make_process_plugin());
  builder.setup([](shell::App& app) {
    setup_app(app);
    test_overrides::after_setup(app);
  });
  // The handler's bool is dispatch_command's answer: true when the call was claimed, false for an
  // unknown name, with the call untouched.
  builder.invoke_handler([](shell::CommandCall& call) { return dispatch_command(call); });
  builder.bridge([](shell::App& app) { return shell::make_command_bridge(app); });

  shell::AppContext context = build_context_on_thread();
  // Applied after the generated context exists, so a test's updater settings replace that
  // context's entry rather than being overwritten by it.
  test_overrides::apply_to_context(context);

  if (auto ran = shell::run(std::move(builder), std::move(context)); !ran) {
    shell::fatal_stop("error while running application: " + ran.error());
  }
}

}  // namespace quarn::host
