// The process's open-file descriptors: a limit the system sets, which the
// toolkit and the web engine need room under (each aborts the program when it
// cannot make a pipe or socket it needs).
#pragma once

#include <cstddef>

#include "base/result.h"

namespace quarn::os {

// Raises the soft limit on open descriptors to the hard limit, as large
// programs do at start-up; nothing where the system has no such limit.
void raise_descriptor_limit();

// Fails, with "too few file descriptors are left: N of M are open", unless at
// least `needed` more descriptors can be opened.
Status check_free_descriptors(std::size_t needed);

}  // namespace quarn::os
