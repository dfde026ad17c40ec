#include "os/io_error.h"

#include <cerrno>
#include <cstring>

namespace quarn::os {

std::string io_error_text(int errno_value) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(errno_value, buffer, sizeof buffer);
  std::string text(message);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(errno_value) + ")";
}

std::string io_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return io_error_text(code.value());
  }
  return code.message();
}

std::string last_io_error_text() { return io_error_text(errno); }

}  // namespace quarn::os
