// The I/O error text on Linux: strerror_r of the errno value.
#include "os/io_error.h"

#include <cerrno>
#include <cstring>

namespace quarn::os {

std::string io_error_text(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  std::string text(message);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

std::string io_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return io_error_text(code.value());
  }
  return code.message();
}

std::string last_io_error_text() { return io_error_text(errno); }

std::string out_of_memory_error_text() { return io_error_text(ENOMEM); }

std::string c_library_error_text(int errno_value) { return io_error_text(errno_value); }

}  // namespace quarn::os
