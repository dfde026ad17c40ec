// Fail-fast on Windows: WriteFile to standard error, then the system's
// fail-fast exception, which ends the process at once without running any
// handler of the program's.
#include "os/fail_fast.h"

#include <windows.h>

#include <cstdlib>

namespace quarn::os {

void write_and_fail_fast(const char* message, std::size_t length) {
  const HANDLE error_stream = GetStdHandle(STD_ERROR_HANDLE);
  if (error_stream != nullptr && error_stream != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(error_stream, message, static_cast<DWORD>(length), &written, nullptr);
  }
  RaiseFailFastException(nullptr, nullptr, 0);
  std::abort();  // not reached
}

}  // namespace quarn::os
