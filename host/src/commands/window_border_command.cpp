// set_window_border_color: this platform's window managers take no border
// colour from the program, so the command only checks the calling window.
#include "host/src/commands/commands.h"

#include "shell/app/window_ref.h"

namespace quarn::commands {

Result<std::string> set_window_border_color(std::optional<std::uint32_t> /*color*/, const shell::WindowRef* window) {
  if (window == nullptr || window->gtk_window() == nullptr) return error("window not found");
  return std::string("null");
}

}  // namespace quarn::commands
