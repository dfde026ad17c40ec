// See updater_plugin.h. Its commands come with their own changes.
#include "shell/plugins/updater/updater_plugin.h"

#include "shell/plugins/updater/updater_settings.h"

namespace quarn::shell::plugins {

namespace {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  Status initialise(App& app) override {
    const auto& all = app.context().configuration.plugins;
    const auto entry = all.find("updater");
    auto parsed = parse_updater_settings(entry == all.end() ? nullptr : &entry->second);
    if (!parsed) return std::move(parsed).take_error();
    settings_ = std::move(parsed).value();
    return ok_status();
  }

 private:
  UpdaterSettings settings_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace quarn::shell::plugins
