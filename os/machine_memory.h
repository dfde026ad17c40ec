// How much memory this process may use: what budgets for page-driven work are
// derived from.
#pragma once

#include <cstdint>

namespace quarn::os {

// The machine's physical memory, or the memory limit the system set for this
// process's group (a container, a session's slice) when that is lower.
std::uint64_t usable_memory_bytes();

}  // namespace quarn::os
