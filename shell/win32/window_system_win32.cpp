// The part of shell/window/window_system.h that the Windows build uses: whether a
// window is open and what can be done to it, on its Win32 frame. (The rest
// serves the command groups, which only pages call: none exist here.)
#include <windows.h>

#include "shell/window/window_system.h"

namespace quarn::shell::window_system {
namespace {

HWND frame_of(const WindowRef& window) { return static_cast<HWND>(window.native_window()); }

}  // namespace

bool is_open(const WindowRef& window) {
  const HWND frame = frame_of(window);
  return frame != nullptr && IsWindow(frame);
}

void act(const WindowRef& window, Action action) {
  const HWND frame = frame_of(window);
  if (frame == nullptr) return;
  switch (action) {
    case Action::minimize: ShowWindow(frame, SW_MINIMIZE); break;
    case Action::unminimize: ShowWindow(frame, SW_RESTORE); break;
    case Action::maximize: ShowWindow(frame, SW_MAXIMIZE); break;
    case Action::unmaximize: ShowWindow(frame, SW_RESTORE); break;
    case Action::toggle_maximize: ShowWindow(frame, IsZoomed(frame) ? SW_RESTORE : SW_MAXIMIZE); break;
    case Action::show: ShowWindow(frame, SW_SHOW); break;
    case Action::hide: ShowWindow(frame, SW_HIDE); break;
    case Action::focus: SetForegroundWindow(frame); break;
    case Action::destroy: DestroyWindow(frame); break;
    case Action::toggle_devtools: break;  // no web view, no developer tools
  }
}

}  // namespace quarn::shell::window_system
