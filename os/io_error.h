// The I/O error text commands put after their own prefix: the system's message
// for the code, then " (os error N)".
#pragma once

#include <string>
#include <system_error>

namespace quarn::os {

// "No such file or directory (os error 2)"
std::string io_error_text(int errno_value);
std::string io_error_text(const std::error_code& code);
// The text for the calling thread's current errno.
std::string last_io_error_text();

// For failures that carry no system code.
inline constexpr const char* kProgramNotFound = "program not found";

}  // namespace quarn::os
