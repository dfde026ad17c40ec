// Calls a command of a running application's groups and plug-ins the way the
// bridge does (without the permission check) and hands back the one answer.
#pragma once

#include <memory>
#include <string>

#include "shell/app/shell.h"
#include "shell/bridge/command_router.h"
#include "tests/bridge/recording_reply.h"

namespace quarn::testing {

// "ok <json>" or "err <text>"; "<none>" when nothing answered within the wait.
inline std::string call_group(shell::App& app, const std::string& name, const std::string& args_json,
                              std::shared_ptr<shell::WindowRef> window,
                              std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  shell::App* running = &app;
  const shell::CommandRouter router(
      nullptr, [running](std::string_view group) { return running->command_target(group); }, nullptr);
  auto sink = std::make_shared<RecordingSink>();
  auto call = json_call(name, args_json, sink);
  call.window = std::move(window);
  router.route(std::move(call));
  const auto answer = sink->wait(wait);
  if (!answer) return "<none>";
  return (answer->ok ? "ok " : "err ") + answer->payload;
}

}  // namespace quarn::testing
