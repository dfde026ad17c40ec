// Descriptors on Linux: RLIMIT_NOFILE, and the open ones counted in /proc.
#include "os/descriptor_limit.h"

#include <dirent.h>
#include <sys/resource.h>

#include <string>

namespace quarn::os {

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

Status check_free_descriptors(std::size_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return ok_status();
  // The listing needs a descriptor of its own: when none is left, none is free.
  std::size_t open = limit.rlim_cur;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    open = 0;
    while (const dirent* entry = ::readdir(folder)) {
      if (entry->d_name[0] != '.') ++open;
    }
    ::closedir(folder);
    if (open > 0) --open;  // the listing's own
  }
  if (open < limit.rlim_cur && limit.rlim_cur - open >= needed) return ok_status();
  return error("too few file descriptors are left: " + std::to_string(open) + " of " +
               std::to_string(limit.rlim_cur) + " are open");
}

}  // namespace quarn::os
