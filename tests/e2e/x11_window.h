// Looks at a program's top-level window from outside, the way a window manager
// or a user would: placement, hints, title, pixels; and asks it to close.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace quarn::e2e {

struct WindowFacts {
  int x = 0, y = 0, width = 0, height = 0;
  int screen_width = 0, screen_height = 0;
  std::optional<int> min_width, min_height;
  bool undecorated = false;  // Motif hints ask for no decorations
  std::string title;         // _NET_WM_NAME
  // _NET_WM_ICON: for each image its width, height, then one ARGB value per pixel.
  std::vector<std::uint32_t> icon;
};

class X11Window {
 public:
  X11Window();
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  bool connected() const { return display_ != nullptr; }
  // The mapped top-level window of process `pid`, if it has one.
  bool find_for(pid_t pid);
  WindowFacts facts();
  // Distinct pixel values in the window's area (1: a single colour).
  std::size_t distinct_colours(std::size_t stop_at);
  // WM_DELETE_WINDOW, as the close button of a window manager sends it.
  void request_close();

 private:
  Display* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace quarn::e2e
