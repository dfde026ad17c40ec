// Descriptors on Windows: the program's handles have no per-process limit of
// the kind Linux sets, so there is nothing to raise or to run short of.
#include "os/descriptor_limit.h"

namespace quarn::os {

void raise_descriptor_limit() {}

Status check_free_descriptors(std::size_t /*needed*/) { return ok_status(); }

}  // namespace quarn::os
