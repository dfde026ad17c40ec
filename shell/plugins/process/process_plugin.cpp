// See process_plugin.h. A restart is planned (program file, arguments) while the
// program still runs, so a page hears why it cannot happen and nothing closes.
#include "shell/plugins/process/process_plugin.h"

#include <cstdio>
#include <cstdlib>

#include "os/program_file.h"
#include "shell/app/command_group.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell::plugins {
namespace {

// `code`: an integer that fits an i32; 0 when absent or null.
Result<int> exit_code(const ArgumentTaker& args) {
  QUARN_TRY(value, args.value("code"));
  if (value == nullptr || value->IsNull()) return 0;
  if (value->IsInt()) return value->GetInt();
  if (value->IsNumber()) return args.invalid("code", "invalid value: " + describe_unexpected(*value) + ", expected i32");
  return args.invalid("code", invalid_type(*value, "i32"));
}

class ProcessPlugin final : public Plugin {
 public:
  ProcessPlugin() {
    commands_.add("exit", [](App& app, CommandCall& call) {
      const ArgumentTaker args("exit", call.arguments);
      auto code = exit_code(args);
      if (!code) return call.reply.reject(code.error());
      call.reply.resolve("null");
      app.end_process(*code);
    });
    commands_.add("restart", [](App& app, CommandCall& call) {
      auto plan = os::plan_restart();
      if (!plan) return call.reply.reject(plan.error());
      call.reply.resolve("null");
      app.end_process(0, [plan = std::move(*plan)] {
        const Error failed = os::restart_now(plan);
        // Nothing is left to tell but the standard error stream.
        std::fprintf(stderr, "%s\n", failed.text.c_str());
        std::exit(1);
      });
    });
  }

  std::string_view name() const override { return "process"; }
  Status initialise(App& app) override { return commands_.initialise(app); }
  bool handle(std::string_view command, CommandCall& call) override { return commands_.handle(command, call); }

 private:
  CommandGroup commands_{"process"};
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace quarn::shell::plugins
