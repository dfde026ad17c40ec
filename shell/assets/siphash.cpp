// SipHash (Aumasson and Bernstein), written after the paper's reference code.
#include "shell/assets/siphash.h"

#include <bit>

namespace quarn::shell {
namespace {

// The four 64-bit SipHash state words; round() is one SipRound over them.
struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }
  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }
  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  // Assembled little-endian whatever the host's byte order: bytes 01 02 … 08 give
  // 0x0807060504030201.
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Absorbs the message and the length block; leaves the state before finalization.
SipState absorb(int c, std::uint64_t k0, std::uint64_t k1, bool wide,
                std::span<const std::uint8_t> bytes) {
  // The standard SipHash initialisation constants, each XORed with one key half.
  SipState s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL};
  // The 128-bit variant marks v1 with 0xee here, so its output differs from the 64-bit one for the
  // same input.
  if (wide) s.v1 ^= 0xee;
  // The length rounded down to a multiple of 8: 13 bytes give 8 whole bytes and a 5-byte tail.
  const std::size_t whole = bytes.size() & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le64(bytes.data() + i);
    s.v3 ^= m;
    s.rounds(c);
    s.v0 ^= m;
  }
  // The final block carries the length modulo 256 in its top byte, then the tail bytes
  // little-endian. For 13 bytes the top byte is 0x0d.
  std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
  for (std::size_t i = whole; i < bytes.size(); ++i)
    last |= static_cast<std::uint64_t>(bytes[i]) << (8 * (i - whole));
  s.v3 ^= last;
  s.rounds(c);
  s.v0 ^= last;
  return s;
}

}  // namespace

SipHash128 siphash128(int compression_rounds, int finalization_rounds, std::uint64_t k0,
                      std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipState s = absorb(compression_rounds, k0, k1, true, bytes);
  // The 128-bit output takes two finalisations: 0xee into v2 for the first half, then 0xdd into v1
  // for the second.
  s.v2 ^= 0xee;
  s.rounds(finalization_rounds);
  const std::uint64_t first = s.fold();
  s.v1 ^= 0xdd;
  s.rounds(finalization_rounds);
  return {first, s.fold()};
}

std::uint64_t siphash64(int compression_rounds, int finalization_rounds, std::uint64_t k0,
                        std::uint64_t k1, std::span<const std::uint8_t> bytes) {
  SipState s = absorb(compression_rounds, k0, k1, false, bytes);
  // The 64-bit variant finalises once, with 0xff in v2.
  s.v2 ^= 0xff;
  s.rounds(finalization_rounds);
  return s.fold();
}

}  // namespace quarn::shell
