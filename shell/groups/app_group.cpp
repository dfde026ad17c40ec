// See app_group.h. QUARN_BUNDLE_TYPE is the build's packaging ("deb", "msi"...),
// set by the packaging build; an empty one answers null.
//
// register_listener {event, handler} and remove_listener {event, handler} keep
// a page's listeners of application events (the handler is the page's number
// for its callback) per window, until removed or the window closes. The shell
// raises no application event on this platform, so none is ever called.
#include "shell/groups/app_group.h"

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "shell/window/window_ref.h"
#include "shell/events/event_bus.h"
#include "shell/ipc/argument_taker.h"

#include "shell/app/shell_version.h"
#include "shell/ipc/json_answer.h"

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

// The application-event listeners of each open window. Main thread only.
struct AppListeners {
  using Listener = std::pair<std::string, std::uint32_t>;
  std::map<const WindowRef*, std::set<Listener>> by_window;
};

Result<AppListeners::Listener> take_listener(const ArgumentTaker& args) {
  QUARN_TRY(event, args.string("event"));
  QUARN_TRY(handler, args.u32("handler"));
  if (!is_event_name(event)) return args.invalid("event", event_name_problem(event));
  return AppListeners::Listener{std::move(event), handler};
}

}  // namespace

std::unique_ptr<CommandGroup> make_app_group() {
  auto group = std::make_unique<CommandGroup>("app");
  auto listeners = std::make_shared<AppListeners>();
  group->on_join([listeners](App& app) {
    app.add_window_event_listener([listeners](const std::shared_ptr<WindowRef>& window, const WindowEvent& event) {
      if (event.kind == WindowEvent::Kind::destroyed) listeners->by_window.erase(window.get());
    });
  });
  group->add_answer("register_listener", [listeners](App&, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(listener, take_listener(ArgumentTaker("register_listener", call.arguments)));
    if (!call.window) return error("the calling window is unknown");
    listeners->by_window[call.window.get()].insert(std::move(listener));
    return std::string("null");
  });
  group->add_answer("remove_listener", [listeners](App&, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(listener, take_listener(ArgumentTaker("remove_listener", call.arguments)));
    const auto window = listeners->by_window.find(call.window.get());
    if (window == listeners->by_window.end() || window->second.erase(listener) == 0) {
      return error("no listener " + std::to_string(listener.second) + " of \"" + listener.first +
                   "\" is registered in this window");
    }
    return std::string("null");
  });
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
