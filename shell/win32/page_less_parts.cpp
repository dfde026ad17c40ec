// What the Windows build has in place of the parts that serve pages: a page can
// only exist in a web view, and this build has none (shell_runner.cpp), so the
// command bridge attaches to nothing, and the plug-ins and built-in command
// groups, whose commands only pages call, hold their names and nothing more.
#include "shell/bridge/command_bridge.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugins/process/process_plugin.h"
#include "shell/plugins/shell/shell_plugin.h"
#include "shell/plugins/updater/updater_plugin.h"

namespace quarn::shell {

WebViewHooks make_command_bridge(App& /*app*/) { return {}; }

namespace plugins {
namespace {

class NamedPlugin final : public Plugin {
 public:
  explicit NamedPlugin(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }

 private:
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Plugin> make_fs_plugin() { return std::make_unique<NamedPlugin>("fs"); }
AddressOpener system_address_opener() {
  return [](const std::string&, const std::optional<std::string>&) {
    return Status(error("addresses are opened for pages, and this build shows none"));
  };
}
std::unique_ptr<Plugin> make_shell_plugin(AddressOpener /*opener*/) { return std::make_unique<NamedPlugin>("shell"); }
std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<NamedPlugin>("process"); }
std::unique_ptr<Plugin> make_updater_plugin(UpdaterEnvironment /*environment*/) {
  return std::make_unique<NamedPlugin>("updater");
}

}  // namespace plugins
}  // namespace quarn::shell
