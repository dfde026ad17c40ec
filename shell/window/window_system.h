// The platform's windows as the shell's command groups use them: geometry in
// physical pixels, state, actions, monitors and the pointer. One header; the
// GTK backend implements it (shell/gtk/window_system_gtk.cpp).
//
// Main thread only. Functions that take a window need it open (is_open): the
// groups check that first and answer "window closed" otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/window/window_geometry.h"
#include "shell/window/window_ref.h"

namespace quarn::shell::window_system {

enum class State {
  always_on_top,
  closable,
  decorated,
  enabled,
  focused,
  fullscreen,
  maximizable,
  maximized,
  minimizable,
  minimized,
  resizable,
  visible,
};

enum class Action {
  minimize,
  unminimize,
  maximize,
  unmaximize,
  toggle_maximize,
  show,
  hide,
  focus,
  destroy,  // closes the window at once, asking nobody
  toggle_devtools,
};

bool is_open(const WindowRef& window);
bool state(const WindowRef& window, State which);
std::string title(const WindowRef& window);
// "light" or "dark": the desktop theme the window is drawn with.
std::string theme(const WindowRef& window);
double scale_factor(const WindowRef& window);
// Inner: the client area the page fills. Outer: with the frame, if any.
PhysicalPosition inner_position(const WindowRef& window);
PhysicalPosition outer_position(const WindowRef& window);
PhysicalSize inner_size(const WindowRef& window);
PhysicalSize outer_size(const WindowRef& window);
// The web view inside its window.
PhysicalPosition webview_position(const WindowRef& window);
PhysicalSize webview_size(const WindowRef& window);

std::optional<Monitor> current_monitor(const WindowRef& window);
std::optional<Monitor> primary_monitor();
std::vector<Monitor> available_monitors();
// The monitor that holds the point; none when no monitor does.
std::optional<Monitor> monitor_from_point(PhysicalPosition point);
PhysicalPosition cursor_position();

void act(const WindowRef& window, Action action);
void set_title(const WindowRef& window, std::string_view title);
void set_always_on_top(const WindowRef& window, bool on_top);
// The inner size; the window's minimum size still holds.
void set_size(const WindowRef& window, PhysicalSize size);
// None: no minimum.
void set_min_size(const WindowRef& window, std::optional<PhysicalSize> size);
// The outer position (the frame's top-left corner).
void set_position(const WindowRef& window, PhysicalPosition position);
// Moves the window with the pointer from the mouse press the page is handling,
// as a title bar would. Fails when no mouse button is held down on the window.
Status start_dragging(const WindowRef& window);

}  // namespace quarn::shell::window_system
