// PLACEHOLDER until the border colour command lands: answers one fixed error text.
#include "host/src/commands/commands.h"

namespace quarn::commands {

Result<std::string> set_window_border_color(std::optional<std::uint32_t>, const shell::WindowRef*) {
  return error("command set_window_border_color not available yet");
}

}  // namespace quarn::commands
