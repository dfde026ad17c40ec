// The CHD search: buckets by g, the largest first, each given the first
// displacement pair that sends all its keys to free slots.
#include "tools/context_gen/perfect_hash_layout.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "shell/assets/siphash.h"
#include "tools/context_gen/generation_error.h"

namespace quarn::context_gen {
namespace {

// Sets the average bucket load: 12 keys give (12 + 4) / 5 = 3 buckets.
constexpr std::size_t kKeysPerBucket = 5;
constexpr int kSeedAttempts = 1000;

// Advances `state` on each call, so successive calls give successive seeds.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// g chooses the bucket; f1 and f2 are mixed with the bucket's displacement to pick a slot.
struct KeyHash {
  std::uint32_t g, f1, f2;
};

std::optional<PerfectHashLayout> try_seed(std::uint64_t seed, const std::vector<std::string>& keys) {
  const std::size_t n = keys.size();
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<KeyHash> hashes;
  for (const auto& key : keys) {
    const auto h = shell::table_hash(seed, key);
    // g is the high half of the first 64-bit hash, f1 is its low half, and f2 is the low half of
    // the second.
    hashes.push_back({static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
                      static_cast<std::uint32_t>(h.second)});
  }
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // The largest buckets go first, while most slots are still free; the stable sort keeps buckets
  // of equal size in index order, so the search is repeatable.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  // A slot holding n is free; once all buckets are placed, every slot holds a key index, because n
  // keys fill n distinct slots.
  PerfectHashLayout layout{seed, std::vector<shell::Displacement>(bucket_count, {0, 0}),
                           std::vector<std::size_t>(n, n)};
  // Bumping `generation` starts a new try without clearing the vector; a slot marked with the
  // current generation was already taken by another key of the same bucket.
  std::vector<std::uint64_t> taken_in_try(n, 0);  // generation marks for the current try
  std::uint64_t generation = 0;
  std::vector<std::size_t> placed;
  for (const std::size_t b : order) {
    bool done = buckets[b].empty();
    // Up to n × n displacement pairs are tried for each bucket, with d1 in the outer loop; an
    // empty bucket keeps {0, 0}.
    for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
        ++generation;
        placed.clear();
        bool fits = true;
        for (const std::size_t k : buckets[b]) {
          // The product and the sum wrap at 32 bits before the modulus picks the slot.
          const std::uint32_t mixed = d2 + hashes[k].f1 * d1 + hashes[k].f2;
          const std::size_t slot = mixed % n;
          if (layout.slot_to_key[slot] != n || taken_in_try[slot] == generation) {
            fits = false;
            break;
          }
          taken_in_try[slot] = generation;
          placed.push_back(slot);
        }
        if (!fits) continue;
        // Slots are claimed only when the whole bucket fits, so a failed try leaves the layout
        // unchanged.
        for (std::size_t j = 0; j < placed.size(); ++j) layout.slot_to_key[placed[j]] = buckets[b][j];
        layout.displacements[b] = {d1, d2};
        done = true;
      }
    }
    // If one bucket finds no fitting pair, this seed is abandoned.
    if (!done) return std::nullopt;
  }
  return layout;
}

}  // namespace

PerfectHashLayout layout_perfect_hash(const std::vector<std::string>& keys) {
  // With no keys, a default-constructed layout is returned without any search.
  if (keys.empty()) return {};
  // The fixed starting state gives the same seed, and so the same layout, on every build with the
  // same keys.
  std::uint64_t state = 0x5155'4152'4E00'0001ULL;
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt)
    if (auto layout = try_seed(splitmix64(state), keys)) return std::move(*layout);
  throw GenerationError("no perfect-hash layout found for the UI build folder's keys");
}

}  // namespace quarn::context_gen
