// Memory advice on Windows: large pages need a privilege ordinary users lack,
// so there is none to give.
#include "os/memory_advice.h"

namespace quarn::os {

void advise_large_buffer(void* /*data*/, std::size_t /*size*/) {}

}  // namespace quarn::os
