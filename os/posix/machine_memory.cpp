// Usable memory on Linux: physical pages, and the cgroup v2 limit of the
// process's own group ("max" or no file: none).
#include "os/machine_memory.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>

namespace quarn::os {
namespace {

std::uint64_t group_limit() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    // The unified hierarchy's line is "0::<path>".
    if (line.rfind("0::", 0) != 0) continue;
    std::ifstream limit("/sys/fs/cgroup" + line.substr(3) + "/memory.max");
    std::string text;
    std::uint64_t bytes = 0;
    if (!(limit >> text)) return 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    return failed == std::errc() && end == text.data() + text.size() ? bytes : 0;
  }
  return 0;
}

}  // namespace

std::uint64_t usable_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  const std::uint64_t physical =
      pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) : 0;
  const std::uint64_t limit = group_limit();
  if (physical == 0) return limit;
  return limit == 0 ? physical : std::min(physical, limit);
}

}  // namespace quarn::os
