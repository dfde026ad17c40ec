// The replaced global allocation functions behind FailFastAllocationScope.
#include "shell/context/fail_fast_allocation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

namespace quarn::shell {
namespace {

thread_local bool fail_fast = false;
#ifdef QUARN_TEST_HOOKS
thread_local bool fail_next = false;
#endif

[[noreturn]] void allocation_failed_stop(std::size_t size) {
  // No allocation and no stdio buffering here: the heap is what just failed.
  char message[96];
  const int length = std::snprintf(message, sizeof message, "memory allocation of %zu bytes failed\n", size);
  if (length > 0) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, static_cast<std::size_t>(length));
  }
  std::abort();
}

void* system_allocate(std::size_t size, std::size_t alignment) {
#ifdef QUARN_TEST_HOOKS
  if (fail_next) {
    fail_next = false;
    return nullptr;
  }
#endif
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return ::posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

// The standard loop: retry while a new-handler frees memory, then fail.
void* allocate(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* p = system_allocate(size, alignment)) return p;
    if (fail_fast) allocation_failed_stop(size);
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void* allocate_nothrow(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

FailFastAllocationScope::FailFastAllocationScope() : previous_(fail_fast) {
  fail_fast = true;
#ifdef QUARN_TEST_HOOKS
  // QUARN_TEST_CONTEXT_FAULT=alloc: the build's first allocation fails.
  const char* fault = std::getenv("QUARN_TEST_CONTEXT_FAULT");
  if (fault != nullptr && std::string_view(fault) == "alloc") fail_next = true;
#endif
}
FailFastAllocationScope::~FailFastAllocationScope() { fail_fast = previous_; }

#ifdef QUARN_TEST_HOOKS
void fail_next_allocation_for_test() { fail_next = true; }
#endif

}  // namespace quarn::shell

using quarn::shell::allocate;
using quarn::shell::allocate_nothrow;

// Every form is replaced, so memory from one family is always released by the
// same family (malloc/free), also under AddressSanitizer.
void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_nothrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate_nothrow(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
