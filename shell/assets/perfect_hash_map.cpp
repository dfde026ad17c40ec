// Lookup in the build-time perfect-hash maps (CHD layout: one displacement pair
// per bucket, one slot per key).
#include "shell/assets/asset_table.h"
#include "shell/assets/siphash.h"

namespace quarn::shell {

std::optional<std::size_t> perfect_hash_index(std::uint64_t seed,
                                              std::span<const Displacement> displacements,
                                              std::size_t slot_count, std::string_view key) {
  if (displacements.empty() || slot_count == 0) return std::nullopt;
  const SipHash128 h = table_hash(seed, key);
  const auto g = static_cast<std::uint32_t>(h.first >> 32);
  const auto f1 = static_cast<std::uint32_t>(h.first);
  const auto f2 = static_cast<std::uint32_t>(h.second);
  const Displacement d = displacements[g % displacements.size()];
  // Unsigned 32-bit wrap-around is part of the layout the generator placed keys by.
  const std::uint32_t mixed = d.d2 + f1 * d.d1 + f2;
  return mixed % slot_count;
}

const PerfectHashSlot* PerfectHashMap::find(std::string_view key) const {
  const auto index = perfect_hash_index(seed, displacements, slots.size(), key);
  if (!index || slots[*index].key != key) return nullptr;
  return &slots[*index];
}

const PageHashSlot* PageHashMap::find(std::string_view key) const {
  const auto index = perfect_hash_index(seed, displacements, slots.size(), key);
  if (!index || slots[*index].key != key) return nullptr;
  return &slots[*index];
}

}  // namespace quarn::shell
