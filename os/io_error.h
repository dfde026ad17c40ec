// The I/O error text commands put after their own prefix: the system's message
// for the code, then " (os error N)". Codes are the system's own: errno values
// on Linux, Win32 error codes on Windows.
#pragma once

#include <string>
#include <system_error>

namespace quarn::os {

// "No such file or directory (os error 2)"
std::string io_error_text(int code);
std::string io_error_text(const std::error_code& code);
// The text for the calling thread's last system error (errno; GetLastError).
std::string last_io_error_text();
// The text of the system's out-of-memory code.
std::string out_of_memory_error_text();
// The text of an error number of the C library (pthread_create's result): on
// Linux that is the system's code; on Windows the C runtime's own number.
std::string c_library_error_text(int errno_value);

// For failures that carry no system code.
inline constexpr const char* kProgramNotFound = "program not found";

}  // namespace quarn::os
