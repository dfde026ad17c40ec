// Fail-fast on Linux: write(2) to standard error, then abort.
#include "os/fail_fast.h"

#include <unistd.h>

#include <cstdlib>

namespace quarn::os {

void write_and_fail_fast(const char* message, std::size_t length) {
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, length);
  std::abort();
}

}  // namespace quarn::os
