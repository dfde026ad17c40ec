// SipHash with 128-bit output, the hash of the embedded tables' perfect-hash
// maps. The round counts are parameters so the reference vectors can check it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace quarn::shell {

struct SipHash128 {
  std::uint64_t first;   // the first 64-bit half of the output
  std::uint64_t second;  // the second half
  friend bool operator==(const SipHash128&, const SipHash128&) = default;
};

// SipHash-c-d over `bytes`, keyed with (k0, k1), 128-bit output.
SipHash128 siphash128(int compression_rounds, int finalization_rounds, std::uint64_t k0,
                      std::uint64_t k1, std::span<const std::uint8_t> bytes);

// SipHash-c-d, 64-bit output (only the reference vectors need it).
std::uint64_t siphash64(int compression_rounds, int finalization_rounds, std::uint64_t k0,
                        std::uint64_t k1, std::span<const std::uint8_t> bytes);

// SipHash-1-3 keyed (0, seed): the hash the tables are built and searched with.
inline SipHash128 table_hash(std::uint64_t seed, std::string_view key) {
  return siphash128(1, 3, 0, seed,
                    {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
}

}  // namespace quarn::shell
