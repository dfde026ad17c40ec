// A built-in command group of the shell (window, webview, app, path, resources,
// event, image, menu, tray): a named table of commands that answers the pages'
// "plugin:<group>|<command>" calls once the runtime authority has let them by.
//
// Writing a group:
//   std::unique_ptr<CommandGroup> make_path_group() {
//     auto group = std::make_unique<CommandGroup>("path");
//     group->add_answer("basename", [](App& app, CommandCall& call) -> Result<std::string> {
//       const ArgumentTaker args("basename", call.arguments);
//       QUARN_TRY(path, args.string("path"));
//       return json_text_of(...);       // the answer as JSON text
//     });
//     return group;
//   }
// and list its maker in builtin_groups.cpp. A name the table lacks answers
// "Command plugin:<group>|<name> not found", as the router does for plug-ins.
//
// Commands run on the main thread, inside the call; `call.window` is the
// calling window (the permission check looked only at its label). A command
// that waits for something moves `call.reply` away and answers later, from any
// thread, exactly once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app/shell.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell {

class CommandGroup final : public Plugin {
 public:
  // Answers `call` itself, now or later.
  using Command = std::function<void(App& app, CommandCall& call)>;
  // Answers in the call: the answer as JSON text, or the error text.
  using AnswerCommand = std::function<Result<std::string>(App& app, CommandCall& call)>;

  explicit CommandGroup(std::string name) : name_(std::move(name)) {}

  CommandGroup& add(std::string command, Command body);
  CommandGroup& add_answer(std::string command, AnswerCommand body);
  // Runs once when the group joins the application (to watch its windows...).
  CommandGroup& on_join(std::function<void(App&)> join);

  std::string_view name() const override { return name_; }
  bool has(std::string_view command) const { return commands_.contains(command); }

  // Set by App::add_group.
  Status initialise(App& app) override;
  bool handle(std::string_view command, CommandCall& call) override;

 private:
  std::string name_;
  std::map<std::string, Command, std::less<>> commands_;
  std::vector<std::function<void(App&)>> joins_;
  App* app_ = nullptr;
};

}  // namespace quarn::shell
