// See process_plugin.h.
#include "shell/plugins/process/process_plugin.h"

namespace quarn::shell::plugins {

namespace {

class ProcessPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "process"; }
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin() { return std::make_unique<ProcessPlugin>(); }

}  // namespace quarn::shell::plugins
