// See app_group.h. QUARN_BUNDLE_TYPE is the build's packaging ("deb", "msi"...),
// set by the packaging build; an empty one answers null.
#include "shell/groups/app_group.h"

#include "shell/app/shell_version.h"
#include "shell/groups/json_answer.h"

#ifndef QUARN_BUNDLE_TYPE
#define QUARN_BUNDLE_TYPE ""
#endif

namespace quarn::shell {
namespace {

constexpr std::string_view kBundleType = QUARN_BUNDLE_TYPE;

std::string icon_answer(const std::optional<WindowIcon>& icon) {
  if (!icon) return "null";
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("width");
  w.Uint(icon->width);
  w.Key("height");
  w.Uint(icon->height);
  w.Key("rgba");
  w.StartArray();
  for (std::uint8_t byte : icon->rgba) w.Uint(byte);
  w.EndArray();
  w.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

std::unique_ptr<CommandGroup> make_app_group() {
  auto group = std::make_unique<CommandGroup>("app");
  group->add_answer("version", [](App& app, CommandCall&) -> Result<std::string> {
    return json_string(to_string(app.context().package_info.version));
  });
  group->add_answer("name", [](App& app, CommandCall&) -> Result<std::string> {
    return json_string(app.context().package_info.name);
  });
  group->add_answer("identifier", [](App& app, CommandCall&) -> Result<std::string> {
    return json_string(app.context().configuration.identifier);
  });
  group->add_answer("shell_version", [](App&, CommandCall&) -> Result<std::string> {
    return json_string(kShellVersion);
  });
  group->add_answer("bundle_type", [](App&, CommandCall&) -> Result<std::string> {
    return kBundleType.empty() ? std::string("null") : json_string(kBundleType);
  });
  group->add_answer("default_window_icon", [](App& app, CommandCall&) -> Result<std::string> {
    return icon_answer(app.context().default_window_icon);
  });
  return group;
}

}  // namespace quarn::shell
