// Placing keys for the perfect-hash lookup (hash, displace and compress).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/assets/asset_table.h"

namespace quarn::context_gen {

struct PerfectHashLayout {
  std::uint64_t seed = 0;
  std::vector<shell::Displacement> displacements;
  std::vector<std::size_t> slot_to_key;  // slot i holds keys[slot_to_key[i]]
};

// ceil(n / 5) displacement pairs, the usual load of five keys per bucket.
// Deterministic: the same keys always give the same layout.
PerfectHashLayout layout_perfect_hash(const std::vector<std::string>& keys);

}  // namespace quarn::context_gen
