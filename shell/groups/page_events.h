// The application-wide events the menu and tray groups send to every page that
// listens: a menu item chosen ({"id"}) and what happened to a tray icon
// ({"id", "type", ...}).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quarn::shell {

class App;

inline constexpr std::string_view kMenuEvent = "quarn:menu-event";
inline constexpr std::string_view kTrayEvent = "quarn:tray-event";

// Sends `payload` (JSON text) as `event` to every window's listeners.
void emit_to_pages(App& app, std::string_view event, std::string payload_json);

// Where emit_to_pages sends events until the application's event bus carries them.
using PageEventSink = std::function<void(std::string_view event, const std::string& payload_json)>;
void set_page_event_sink(PageEventSink sink);

}  // namespace quarn::shell
