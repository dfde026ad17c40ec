// Advice to the system about how the program will use a block of memory.
#pragma once

#include <cstddef>

namespace quarn::os {

// `data` is a large buffer about to be written from start to end: where the
// system offers huge pages, faulting it in costs several times less. Only
// advice; nothing happens where the system has none to take.
void advise_large_buffer(void* data, std::size_t size);

}  // namespace quarn::os
