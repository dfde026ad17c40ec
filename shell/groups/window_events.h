// Window events reach the pages through the event bus: each event of a window
// is sent to that window's label (its own pages, and listeners elsewhere that
// named it as their target), under the names of shell/window/window_event_names.h:
//   resized {width, height} and moved {x, y} in physical pixels,
//   focus-changed true/false, close-requested null, destroyed null,
//   scale-changed {scaleFactor, size}, theme-changed "light" or "dark".
// A close request goes to the window's pages when one listens for it (the
// page then decides); otherwise the window closes at once.
#pragma once

#include <string_view>

#include "shell/window/window_event.h"

namespace quarn::shell {

class App;

// Connects the application's window events to its event bus (once per application).
void relay_window_events(App& app);

std::string_view window_event_name(WindowEvent::Kind kind);

}  // namespace quarn::shell
