// set_window_border_color: the calling window's system border takes the colour
// (a COLORREF, or the system's default when absent). The window manager's
// verdict is dropped: without the attribute (before Windows 11) the border
// simply stays as the system draws it.
#include "host/src/commands/commands.h"

#include "os/window_border.h"
#include "shell/window/window_ref.h"

namespace quarn::commands {

Result<std::string> set_window_border_color(std::optional<std::uint32_t> color, const shell::WindowRef* window) {
  void* native = window == nullptr ? nullptr : window->native_window();
  if (native == nullptr) return error("window not found");
  (void)os::set_window_border_color(native, color.value_or(os::kDefaultBorderColor));
  return std::string("null");
}

}  // namespace quarn::commands
