// See shell_plugin.h. Addresses are checked here, before any worker starts;
// the address reaches the handler as one argument, never through a shell.
#include "shell/plugins/shell/shell_plugin.h"

#include "os/child_process.h"
#include "os/default_browser.h"
#include "shell/app/command_group.h"
#include "shell/ipc/argument_taker.h"
#include "shell/js/page_scripts.h"
#include "shell/plugins/shell/open_rules.h"
#include "shell/ipc/worker_answer.h"

namespace quarn::shell::plugins {
namespace {

// Holds the opener it was made with and sends every command through a CommandGroup named "shell",
// in which "open" is the only command added.
class ShellPlugin final : public Plugin {
 public:
  explicit ShellPlugin(AddressOpener opener) : opener_(std::move(opener)) {
    commands_.add("open", [this](App&, CommandCall& call) { open(call); });
  }

  std::string_view name() const override { return "shell"; }
  Status initialise(App& app) override { return commands_.initialise(app); }
  std::vector<std::string_view> page_scripts() const override { return {page_scripts::link_opener()}; }
  bool handle(std::string_view command, CommandCall& call) override { return commands_.handle(command, call); }

 private:
  // Checks run in a fixed order, and the first failure rejects the call before any worker starts:
  // `path` must be a string, `with` may be absent, then the address must match the pattern, and
  // the program is checked against the list only when one was given.
  void open(CommandCall& call) {
    const ArgumentTaker args("open", call.arguments);
    auto path = args.string("path");
    if (!path) return call.reply.reject(path.error());
    auto program = args.optional_string("with");
    if (!program) return call.reply.reject(program.error());
    if (auto refusal = refuse_unmatched_address(*path)) return call.reply.reject(std::move(*refusal));
    if (*program) {
      if (auto refusal = refuse_unlisted_program(**program)) return call.reply.reject(std::move(*refusal));
    }
    // The job copies the opener, the address and the program, so the worker never reaches back
    // into the plug-in. A failure becomes "failed to open <address>: <opener's error>", and
    // success answers JSON null.
    answer_on_worker(call, [opener = opener_, address = std::move(*path),
                            with = std::move(*program)]() -> Result<std::string> {
      if (auto opened = opener(address, with); !opened) return error("failed to open " + address + ": " + opened.error());
      return std::string("null");
    });
  }

  AddressOpener opener_;
  CommandGroup commands_{"shell"};
};

}  // namespace

// With no program, the address goes to the system's default handler. Otherwise the program is
// looked up on the search path and started released, with the address as its only argument. The
// started value is dropped, so nothing waits for the program.
AddressOpener system_address_opener() {
  return [](const std::string& address, const std::optional<std::string>& program) -> Status {
    if (!program) return os::open_with_default_handler(address);
    QUARN_TRY(found, os::find_program(*program));
    QUARN_TRY(started, os::start_released(found, {address}));
    (void)started;
    return ok_status();
  };
}

std::unique_ptr<Plugin> make_shell_plugin(AddressOpener opener) {
  return std::make_unique<ShellPlugin>(std::move(opener));
}

}  // namespace quarn::shell::plugins
