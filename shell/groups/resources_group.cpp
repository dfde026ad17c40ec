// See resources_group.h.
#include "shell/groups/resources_group.h"

#include "shell/ipc/argument_taker.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_resources_group() {
  auto group = std::make_unique<CommandGroup>("resources");
  group->add_answer("close", [](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("close", call.arguments);
    QUARN_TRY(rid, args.u32("rid"));
    // The handle is closed against the calling window, and a failure from close goes back to the
    // caller; the success value is dropped and the page gets null.
    QUARN_TRY(closed, app.resources().close(call.window.get(), rid));
    (void)closed;
    return std::string("null");
  });
  return group;
}

}  // namespace quarn::shell
