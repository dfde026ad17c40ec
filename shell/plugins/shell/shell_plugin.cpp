// See shell_plugin.h.
#include "shell/plugins/shell/shell_plugin.h"

namespace quarn::shell::plugins {

namespace {

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "shell"; }
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace quarn::shell::plugins
