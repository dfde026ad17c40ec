// Built as C++23 (host/src/commands/CMakeLists.txt): resize_and_overwrite is
// the one way std::string grows without writing every character first.
#include "host/src/commands/string_for_overwrite.h"

namespace quarn::commands {

std::string string_for_overwrite(std::size_t capacity, const std::function<std::size_t(char* data)>& write) {
  std::string text;
  text.resize_and_overwrite(capacity, [&](char* data, std::size_t) { return write(data); });
  return text;
}

}  // namespace quarn::commands
