#include "os/utf8_lossy.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarn::os {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at p (> 0), or minus the length of the
// maximal subpart to replace (< 0). Table 3-7 of the Unicode Standard.
inline int sequence_at(const unsigned char* p, std::size_t available) {
  const unsigned char lead = p[0];
  int trailing;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  if (available < 2 || p[1] < low || p[1] > high) return -1;
  for (int k = 2; k <= trailing; ++k) {
    if (static_cast<std::size_t>(k) >= available || (p[k] & 0xC0) != 0x80) return -k;
  }
  return trailing + 1;
}

// Index of the first byte at or after i that is not ASCII, or n.
inline std::size_t skip_ascii(const unsigned char* s, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const int high_bits = _mm_movemask_epi8(chunk);
    if (high_bits != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high_bits)));
    i += 16;
  }
#else
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, s + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
#endif
  while (i < n && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t valid_utf8_prefix(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (true) {
    i = skip_ascii(s, i, n);
    if (i == n) return n;
    // Text in other scripts rarely returns to ASCII after every character:
    // stay in the multi-byte loop until it does.
    while (i < n && s[i] >= 0x80) {
      const int length = sequence_at(s + i, n - i);
      if (length < 0) return i;
      i += static_cast<std::size_t>(length);
    }
  }
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const std::size_t good = valid_utf8_prefix(bytes.substr(i));
    out.append(bytes.data() + i, good);
    i += good;
    if (i == n) break;
    const int length = sequence_at(s + i, n - i);
    // length < 0 here: valid_utf8_prefix stopped on an ill-formed subpart.
    out.append(kReplacement);
    i += static_cast<std::size_t>(-length);
  }
}

std::string utf8_lossy(std::string_view bytes) {
  const std::size_t good = valid_utf8_prefix(bytes);
  std::string out;
  if (good == bytes.size()) return out.assign(bytes);
  out.reserve(bytes.size() + bytes.size() / 2);
  out.append(bytes.data(), good);
  append_utf8_lossy(out, bytes.substr(good));
  return out;
}

}  // namespace quarn::os
