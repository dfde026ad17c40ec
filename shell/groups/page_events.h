// The application-wide events the menu and tray groups emit on the event bus
// (app.events()) for every page that listens: a menu item chosen ({"id"}) and
// a tray icon clicked ({"id", "type", "button", "position"}). The page
// namespaces menu and tray listen for them under these names.
#pragma once

#include <string_view>

namespace quarn::shell {

inline constexpr std::string_view kMenuEvent = "quarn:menu-event";
inline constexpr std::string_view kTrayEvent = "quarn:tray-event";

}  // namespace quarn::shell
