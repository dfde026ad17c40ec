// Usable memory on Windows: the physical memory the system reports.
#include "os/machine_memory.h"

#include <windows.h>

namespace quarn::os {

std::uint64_t usable_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

}  // namespace quarn::os
