// Memory advice on Linux: transparent huge pages through madvise(2).
#include "os/memory_advice.h"

#include <sys/mman.h>

#include <cstdint>

namespace quarn::os {

void advise_large_buffer(void* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  // Buffers under 8 MiB are left alone.
  if (size < 4 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  // Start rounds up and end rounds down to 2 MiB boundaries, so only whole huge pages inside the
  // buffer are advised: 0x1100000 becomes 0x1200000.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace quarn::os
