// What happens to a window that its pages may listen for. The platform's
// windows report these to the application (App::window_event).
#pragma once

#include <string>

#include "shell/window/window_geometry.h"

namespace quarn::shell {

struct WindowEvent {
  enum class Kind {
    resized,          // size: the new inner size
    moved,            // position: the new outer position
    focus_changed,    // focused
    close_requested,  // a page that listens decides; see App::request_close
    destroyed,
    scale_changed,  // scale_factor, size
    theme_changed,  // theme: "light" or "dark"
  };
  explicit WindowEvent(Kind of) : kind(of) {}

  Kind kind;
  PhysicalSize size;
  PhysicalPosition position;
  bool focused = false;
  double scale_factor = 1;
  std::string theme;
};

}  // namespace quarn::shell
