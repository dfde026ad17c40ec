// The replaced global allocation functions behind FailFastAllocationScope.
#include "shell/context/fail_fast_allocation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "os/fail_fast.h"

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
  os::write_and_fail_fast(message, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// Over-aligned blocks come from malloc too, with room to align them and to
// keep the block's real start just before the aligned address.
void* aligned_malloc(std::size_t size, std::size_t alignment) {
  const std::size_t extra = alignment + sizeof(void*);
  if (size > SIZE_MAX - extra) return nullptr;
  void* raw = std::malloc(size + extra);
  if (raw == nullptr) return nullptr;
  const std::uintptr_t aligned = (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + alignment - 1) &
                                 ~static_cast<std::uintptr_t>(alignment - 1);
  reinterpret_cast<void**>(aligned)[-1] = raw;
  return reinterpret_cast<void*>(aligned);
}

void* system_allocate(std::size_t size, std::size_t alignment) {
#ifdef QUARN_TEST_HOOKS
  if (fail_next) {
    fail_next = false;
    return nullptr;
  }
#endif
  if (size == 0) size = 1;
  // The aligned forms (alignment given) always keep their start: their deletes free it.
  if (alignment == 0) return std::malloc(size);
  return aligned_malloc(size, alignment);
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

namespace {
// The blocks of the aligned forms: their start is kept just before them.
void aligned_free(void* p) {
  if (p != nullptr) std::free(static_cast<void**>(p)[-1]);
}
}  // namespace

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
void operator delete(void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_free(p); }
