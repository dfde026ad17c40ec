// The memory budget for what pages make the host hold (resource_limits.h):
// each such allocation is charged before it is made, a charge that would go
// past the budget is refused with the text the page sees, and the charge is
// given back when the memory is. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell {

class MemoryBudget;

// Bytes counted against a budget until the charge is destroyed or released.
// Move-only. A charge made empty draws on the program's budget.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  explicit MemoryCharge(MemoryBudget& budget) : budget_(&budget) {}
  ~MemoryCharge() { release(); }
  MemoryCharge(MemoryCharge&& other) noexcept;
  MemoryCharge& operator=(MemoryCharge&& other) noexcept;
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

  std::uint64_t bytes() const { return bytes_; }
  // Counts `total` bytes in all for `what`; when the budget cannot take the
  // difference, fails with its refusal and keeps what it had.
  Status grow_to(std::uint64_t total, std::string_view what);
  // Gives back all but `total` bytes.
  void shrink_to(std::uint64_t total);
  // Moves `bytes` of this charge (at most all of it) into a charge of their own.
  MemoryCharge split(std::uint64_t bytes);
  void release() { shrink_to(0); }

 private:
  MemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t limit) : limit_(limit) {}

  // Counts `bytes` for `what` ("an image of 16384x4096 pixels"), or refuses:
  // "not enough memory for <what>: it needs 512 MiB, and 100 MiB of the
  // 2048 MiB the host keeps for pages' data are free".
  Result<MemoryCharge> charge(std::uint64_t bytes, std::string_view what);

  std::uint64_t limit() const { return limit_.load(std::memory_order_relaxed); }
  std::uint64_t in_use() const { return used_.load(std::memory_order_relaxed); }
  // For tests that fill the program's budget quickly.
  void set_limit(std::uint64_t limit) { limit_.store(limit, std::memory_order_relaxed); }

 private:
  friend class MemoryCharge;
  Status take(std::uint64_t bytes, std::string_view what);
  void give_back(std::uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::atomic<std::uint64_t> limit_;
  std::atomic<std::uint64_t> used_{0};
};

// The program's budget, derived from the machine's memory (resource_limits.h).
MemoryBudget& page_memory_budget();

// The budget that derivation gives for `usable` bytes of memory (0: unknown).
std::uint64_t page_memory_budget_for(std::uint64_t usable);

// "512 MiB", "12 KiB", "100 bytes".
std::string memory_size_text(std::uint64_t bytes);

}  // namespace quarn::shell
