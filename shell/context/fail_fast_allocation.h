// While the application context is built, a failed allocation ends the process
// at once ("memory allocation of N bytes failed", then abort, no clean-up)
// instead of throwing: a partly built context must never reach the shell.
// Linking this file replaces the global allocation functions; on every other
// thread, and outside the scope, they behave as the standard ones.
#pragma once

#include <cstddef>

namespace quarn::shell {

class FailFastAllocationScope {
 public:
  FailFastAllocationScope();
  ~FailFastAllocationScope();
  FailFastAllocationScope(const FailFastAllocationScope&) = delete;
  FailFastAllocationScope& operator=(const FailFastAllocationScope&) = delete;

 private:
  bool previous_;
};

#ifdef QUARN_TEST_HOOKS
// Makes the next allocation on this thread fail as if the system had no memory.
void fail_next_allocation_for_test();
#endif

}  // namespace quarn::shell
