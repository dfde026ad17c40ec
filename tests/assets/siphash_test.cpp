// SipHash against published vectors: the reference implementation's SipHash-2-4
// vectors (64- and 128-bit output; key 00..0f, message 00..n-1) check the core
// and the 128-bit finalization; CPython's bytes hash (SipHash-1-3, 64-bit, key
// all zero under PYTHONHASHSEED=0) checks the 1-3 round counts.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "shell/assets/siphash.h"

namespace quarn::shell {
namespace {

// Checks siphash64, siphash128 and table_hash against fixed expected digests. Each message is the
// counting bytes 0, 1, 2 and so on of a given length. Each expected digest is written as eight
// bytes and folded by le64 into the integer the functions return. The round counts are passed in
// every call, so the same entry points are driven with 2-4 and with 1-3 rounds. The lengths 7, 8,
// 9, 15, 16 and 17 sit on both sides of the 8-byte block, so the partial-block tail is covered as
// well as whole blocks.
constexpr std::uint64_t kRefK0 = 0x0706050403020100ULL;
// Read little-endian, kRefK0 is the bytes 00 to 07 and kRefK1 the bytes 08 to 0f.
constexpr std::uint64_t kRefK1 = 0x0f0e0d0c0b0a0908ULL;

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> m(n);
  // iota counts in int and each value is converted to uint8_t, so lengths past 256 would wrap; the
  // cases stay at 63 or below.
  std::iota(m.begin(), m.end(), 0);
  return m;
}

std::uint64_t le64(const std::array<std::uint8_t, 8>& b) {
  std::uint64_t v = 0;
  // The loop runs from b[7] down to b[0], shifting left before each byte, so b[0] ends lowest.
  // {0x01, 0, ..., 0} gives 1, while {0, ..., 0, 0x01} gives 1 << 56.
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[static_cast<std::size_t>(i)];
  return v;
}

TEST(SipHash, Reference24With64BitOutput) {
  struct Case {
    std::size_t length;
    std::array<std::uint8_t, 8> out;
  };
  const Case cases[] = {
      {0, {0x31, 0x0e, 0x0e, 0xdd, 0x47, 0xdb, 0x6f, 0x72}},
      {1, {0xfd, 0x67, 0xdc, 0x93, 0xc5, 0x39, 0xf8, 0x74}},
      {15, {0xe5, 0x45, 0xbe, 0x49, 0x61, 0xca, 0x29, 0xa1}},
      {63, {0x72, 0x45, 0x06, 0xeb, 0x4c, 0x32, 0x8a, 0x95}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(siphash64(2, 4, kRefK0, kRefK1, counting(c.length)), le64(c.out)) << "length " << c.length;
}

TEST(SipHash, Reference24With128BitOutput) {
  struct Case {
    std::size_t length;
    std::array<std::uint8_t, 8> first, second;
  };
  const Case cases[] = {
      {0, {0xa3, 0x81, 0x7f, 0x04, 0xba, 0x25, 0xa8, 0xe6}, {0x6d, 0xf6, 0x72, 0x14, 0xc7, 0x55, 0x02, 0x93}},
      {1, {0xda, 0x87, 0xc1, 0xd8, 0x6b, 0x99, 0xaf, 0x44}, {0x34, 0x76, 0x59, 0x11, 0x9b, 0x22, 0xfc, 0x45}},
  };
  for (const auto& c : cases) {
    // The two halves are compared separately so a failure shows which 64-bit word of the output
    // differs.
    const SipHash128 h = siphash128(2, 4, kRefK0, kRefK1, counting(c.length));
    EXPECT_EQ(h.first, le64(c.first)) << "length " << c.length;
    EXPECT_EQ(h.second, le64(c.second)) << "length " << c.length;
  }
}

TEST(SipHash, OneThreeMatchesCPythonBytesHash) {
  // PYTHONHASHSEED=0 python3 -c 'print(hex(hash(bytes(range(n))) & (2**64-1)))'
  struct Case {
    std::size_t length;
    std::uint64_t out;
  };
  const Case cases[] = {
      {1, 0x68a914128e01e473ULL},  {3, 0x4d4c9a4a8ef6e0adULL},  {7, 0x2f098ab0c751325aULL},
      {8, 0xead411e67ebe2eeaULL},  {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL},
      {16, 0x8972188433a5c5b7ULL}, {17, 0x4883c49a2c009c1dULL}, {63, 0x385d3e39e5f37359ULL},
  };
  for (const auto& c : cases)
    EXPECT_EQ(siphash64(1, 3, 0, 0, counting(c.length)), c.out) << "length " << c.length;
}

TEST(SipHash, TableHashIsOneThreeKeyedWithZeroAndSeed) {
  const std::string_view key = "/index.html";
  // The key's chars are viewed as uint8_t so the same byte span can be handed to siphash128.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  // table_hash(seed, key) must equal 128-bit SipHash-1-3 over the key's bytes, with the seed as
  // the second key word. The inequality below shows the seed really changes the output.
  EXPECT_EQ(table_hash(42, key), siphash128(1, 3, 0, 42, bytes));
  EXPECT_NE(table_hash(42, key), table_hash(43, key));
}

}  // namespace
}  // namespace quarn::shell
