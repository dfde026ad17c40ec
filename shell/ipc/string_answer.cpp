// A one-pass decoder for large string answers: clean runs move 16 bytes at a
// time; escapes and non-ASCII sequences are checked one by one.
#include "shell/ipc/string_answer.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/ipc/json_escape_unit.h"

namespace quarn::shell {
namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The four hex digits at `s` (at least four bytes readable), or -1.
long hex4(const unsigned char* s) { return json_escape_unit(reinterpret_cast<const char*>(s)); }

std::size_t put_utf8(char* out, std::uint32_t cp) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[0] (a lead byte >= 0x80) with
// `left` bytes available; 0 when ill-formed (overlong, surrogate, past U+10FFFF).
std::size_t utf8_sequence(const unsigned char* s, std::size_t left) {
  const unsigned char c = s[0];
  if (c >= 0xC2 && c <= 0xDF) return left >= 2 && continuation(s[1]) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || !continuation(s[1]) || !continuation(s[2])) return 0;
    if (c == 0xE0 && s[1] < 0xA0) return 0;
    if (c == 0xED && s[1] > 0x9F) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3])) return 0;
    if (c == 0xF0 && s[1] < 0x90) return 0;
    if (c == 0xF4 && s[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// One escape at s[0] == '\\'; writes its text at `out`. Answers the bytes read
// and written, or {0, 0} when the escape is refused.
struct Step {
  std::size_t read = 0;
  std::size_t written = 0;
};

Step escape(const unsigned char* s, std::size_t left, char* out) {
  if (left < 2) return {};
  char simple = 0;
  switch (s[1]) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: return {};
  }
  if (simple != 0) {
    out[0] = simple;
    return {2, 1};
  }
  if (left < 6) return {};
  const long unit = hex4(s + 2);
  if (unit <= 0) return {};  // invalid, or a NUL, which a C string cannot carry
  // A surrogate without its partner has no UTF-8 form: it becomes U+FFFD.
  if (unit >= 0xDC00 && unit <= 0xDFFF) return {6, put_utf8(out, 0xFFFD)};
  if (unit < 0xD800 || unit > 0xDBFF) return {6, put_utf8(out, static_cast<std::uint32_t>(unit))};
  const long low = left >= 12 && s[6] == '\\' && s[7] == 'u' ? hex4(s + 8) : -1;
  if (low < 0xDC00 || low > 0xDFFF) return {6, put_utf8(out, 0xFFFD)};
  const auto cp = static_cast<std::uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
  return {12, put_utf8(out, cp)};
}

}  // namespace

std::optional<std::size_t> decode_string_answer(std::string_view json, char* out) {
  const auto* s = reinterpret_cast<const unsigned char*>(json.data());
  const std::size_t n = json.size();
  std::size_t r = 0;
  while (r < n && is_space(s[r])) ++r;
  if (r == n || s[r] != '"') return std::nullopt;
  ++r;
  std::size_t w = 0;  // w < r throughout: every step writes at most what it reads
  for (;;) {
#if defined(__SSE2__)
    // Bytes below 0x20 and from 0x80 up are both "less than 0x20" as signed bytes.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i low = _mm_set1_epi8(0x20);
    while (r + 16 <= n) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + r));
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                                           _mm_cmplt_epi8(chunk, low));
      const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
      // `out` has room: w + 16 <= r + 15 < n.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + w), chunk);
      if (mask == 0) {
        r += 16;
        w += 16;
        continue;
      }
      const auto clean = static_cast<std::size_t>(__builtin_ctz(mask));
      r += clean;
      w += clean;
      break;
    }
#endif
    if (r >= n) return std::nullopt;  // no closing quote
    const unsigned char c = s[r];
    if (c == '"') break;
    if (c == '\\') {
      const Step step = escape(s + r, n - r, out + w);
      if (step.read == 0) return std::nullopt;
      r += step.read;
      w += step.written;
    } else if (c < 0x20) {
      return std::nullopt;
    } else if (c < 0x80) {
      out[w++] = static_cast<char>(c);
      ++r;
    } else {
      const std::size_t length = utf8_sequence(s + r, n - r);
      if (length == 0) return std::nullopt;
      std::memcpy(out + w, s + r, length);
      r += length;
      w += length;
    }
  }
  for (++r; r < n; ++r)
    if (!is_space(s[r])) return std::nullopt;
  return w;
}

}  // namespace quarn::shell
