// Ending the process at once when it cannot go on (memory gone while the
// application context is built): nothing of the program runs after it.
#pragma once

#include <cstddef>

namespace quarn::os {

// Writes `message` to standard error unbuffered and without allocating, then
// ends the process through the system's fail-fast exit (abort here; the
// fail-fast exception on Windows).
[[noreturn]] void write_and_fail_fast(const char* message, std::size_t length);

}  // namespace quarn::os
