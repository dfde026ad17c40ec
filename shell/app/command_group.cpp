// See command_group.h.
#include "shell/app/command_group.h"

namespace quarn::shell {

CommandGroup& CommandGroup::add(std::string command, Command body) {
  // Adding a name that is already present replaces the earlier body.
  commands_.insert_or_assign(std::move(command), std::move(body));
  return *this;
}

CommandGroup& CommandGroup::add_answer(std::string command, AnswerCommand body) {
  // Turns the body's result into the reply: a value resolves it, and an error rejects it with that
  // error's text.
  return add(std::move(command), [body = std::move(body)](App& app, CommandCall& call) {
    auto answer = body(app, call);
    if (answer) {
      call.reply.resolve(std::move(*answer));
    } else {
      call.reply.reject(answer.error());
    }
  });
}

CommandGroup& CommandGroup::on_join(std::function<void(App&)> join) {
  joins_.push_back(std::move(join));
  return *this;
}

Status CommandGroup::initialise(App& app) {
  app_ = &app;
  // Joins run in the order they were added, after app_ is set.
  for (const auto& join : joins_) join(app);
  return ok_status();
}

bool CommandGroup::handle(std::string_view command, CommandCall& call) {
  const auto found = commands_.find(command);
  // Before initialise, even a known command is reported as not handled.
  if (found == commands_.end() || app_ == nullptr) return false;
  found->second(*app_, call);
  return true;
}

}  // namespace quarn::shell
