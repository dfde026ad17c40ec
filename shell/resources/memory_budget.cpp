// See memory_budget.h.
#include "shell/resources/memory_budget.h"

#include <algorithm>
#include <cstdio>

#include "os/machine_memory.h"
#include "shell/resources/resource_limits.h"

namespace quarn::shell {

std::string memory_size_text(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kMiB = kKiB * 1024;
  if (bytes < kKiB) return std::to_string(bytes) + " bytes";
  // KiB are rounded up: 1536 bytes give (1536 + 1023) / 1024 = 2 KiB, and 1048575 bytes show as
  // 1024 KiB.
  if (bytes < kMiB) return std::to_string((bytes + kKiB - 1) / kKiB) + " KiB";
  char text[32];
  const double mib = static_cast<double>(bytes) / static_cast<double>(kMiB);
  // Whole MiB and sizes of 10 MiB or more print without a decimal: exactly 512 MiB gives "512
  // MiB", 1.5 MiB gives "1.5 MiB" and 12.3 MiB gives "12 MiB".
  std::snprintf(text, sizeof text, bytes % kMiB == 0 || mib >= 10 ? "%.0f MiB" : "%.1f MiB", mib);
  return text;
}

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
  // Zeroing the source's bytes makes its destructor give nothing back, so the bytes are returned
  // only once, by the new holder.
  other.bytes_ = 0;
}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& other) noexcept {
  if (this != &other) {
    // The bytes this charge held go back to its own budget before it takes over the other's.
    release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

Status MemoryCharge::grow_to(std::uint64_t total, std::string_view what) {
  if (total <= bytes_) return ok_status();
  // A default-constructed charge binds to the program's budget on its first growth. bytes_ becomes
  // nonzero only after budget_ is set, so shrink_to never meets a null budget with bytes to give
  // back.
  if (budget_ == nullptr) budget_ = &page_memory_budget();
  // Only the difference is taken. On refusal the error returns at once and bytes_ is untouched.
  QUARN_TRY(taken, budget_->take(total - bytes_, what));
  (void)taken;
  bytes_ = total;
  return ok_status();
}

void MemoryCharge::shrink_to(std::uint64_t total) {
  if (total >= bytes_) return;
  budget_->give_back(bytes_ - total);
  bytes_ = total;
}

MemoryCharge MemoryCharge::split(std::uint64_t bytes) {
  MemoryCharge part;
  part.budget_ = budget_;
  // The part takes nothing from the budget, whose count stays the same but is now split between
  // two charges. Asking for 150 of a 100-byte charge moves all 100 and leaves this charge at 0.
  part.bytes_ = std::min(bytes, bytes_);
  bytes_ -= part.bytes_;
  return part;
}

Status MemoryBudget::take(std::uint64_t bytes, std::string_view what) {
  const std::uint64_t limit = this->limit();
  std::uint64_t used = used_.load(std::memory_order_relaxed);
  do {
    // The test is written as used > limit - bytes so that used + bytes cannot overflow, and bytes
    // > limit comes first so that limit - bytes cannot wrap. When used exceeds a lowered limit,
    // the free space shows as 0.
    if (bytes > limit || used > limit - bytes) {
      return error("not enough memory for " + std::string(what) + ": it needs " + memory_size_text(bytes) +
                   ", and " + memory_size_text(used < limit ? limit - used : 0) + " of the " +
                   memory_size_text(limit) + " the host keeps for pages' data are free");
    }
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return ok_status();
}

Result<MemoryCharge> MemoryBudget::charge(std::uint64_t bytes, std::string_view what) {
  MemoryCharge charge(*this);
  // On refusal the local charge holds 0 bytes, so destroying it gives nothing back.
  QUARN_TRY(grown, charge.grow_to(bytes, what));
  (void)grown;
  return charge;
}

std::uint64_t page_memory_budget_for(std::uint64_t usable) {
  using namespace resource_limits;
  // For example, 4 GiB usable gives 1 GiB, 16 GiB gives 4 GiB which is clamped to 2 GiB, and 0
  // (unknown) gives the 256 MiB floor.
  return std::clamp(usable / kMemoryBudgetShare, kMemoryBudgetFloor, kMemoryBudgetCeiling);
}

MemoryBudget& page_memory_budget() {
  // Never destroyed: charges may still be given back while the process ends.
  static auto* budget = new MemoryBudget(page_memory_budget_for(os::usable_memory_bytes()));
  return *budget;
}

}  // namespace quarn::shell
