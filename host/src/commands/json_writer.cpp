/*
 * Escapes text for JSON strings and writes JSON through a small streaming writer. Each escaping
 * step has a scalar form and an AVX2 form that tests 32 bytes at once for control bytes, quotes
 * and backslashes; kHaveAvx2, fixed once per process, picks between them. Text is escaped either
 * forward into a std::string grown from a count of escapes, or backwards in place once its exact
 * escaped size is known. JsonWriter appends to a caller's string, keeping one flag per open
 * container to place commas and one that keeps a value after its key comma-free.
 */
#include "host/src/commands/json_writer.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quarn::commands {
namespace {

// Bytes from 0x80 up pass unchanged, so UTF-8 text stays as it is; only bytes below 0x20, the
// quote and the backslash are escaped.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

constexpr char kHex[] = "0123456789abcdef";

// Writes the escape for `c` at `out`; answers its length.
std::size_t write_escape(char* out, unsigned char c) {
  char short_form = 0;
  switch (c) {
    case '"': short_form = '"'; break;
    case '\\': short_form = '\\'; break;
    case '\n': short_form = 'n'; break;
    case '\r': short_form = 'r'; break;
    case '\t': short_form = 't'; break;
    case '\b': short_form = 'b'; break;
    case '\f': short_form = 'f'; break;
    default: break;
  }
  out[0] = '\\';
  if (short_form != 0) {
    out[1] = short_form;
    return 2;
  }
  out[1] = 'u';
  out[2] = '0';
  out[3] = '0';
  out[4] = kHex[c >> 4];
  out[5] = kHex[c & 0xF];
  return 6;
}

// Must list the same bytes as the switch in write_escape, since escaped sizes are counted from it
// and a buffer is sized by that count.
bool has_short_escape(unsigned char c) {
  return c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\t' || c == '\b' || c == '\f';
}

// Scalar forms, for the tails of the vector loops and machines without AVX2.
std::size_t count_escapes_scalar(const unsigned char* s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) count += needs_escape(s[i]) ? 1 : 0;
  return count;
}

std::size_t escaped_size_scalar(const unsigned char* s, std::size_t n) {
  std::size_t size = n;
  for (std::size_t i = 0; i < n; ++i) {
    if (needs_escape(s[i])) size += has_short_escape(s[i]) ? 1 : 5;
  }
  return size;
}

std::size_t escape_scalar(char* out, const unsigned char* s, std::size_t n) {
  char* const start = out;
  for (std::size_t i = 0; i < n; ++i) {
    if (needs_escape(s[i])) {
      out += write_escape(out, s[i]);
    } else {
      *out++ = static_cast<char>(s[i]);
    }
  }
  return static_cast<std::size_t>(out - start);
}

// Backwards over text[0, r), ending at out + w.
void move_escaped_scalar(char* out, const char* text, std::size_t r, std::size_t w) {
  // Writing from the end lets out and text be one buffer: the write index never drops below the
  // read index, as every byte takes at least one output byte; w must be the exact escaped size for
  // the output to start at out.
  while (r > 0) {
    const auto c = static_cast<unsigned char>(text[--r]);
    if (!needs_escape(c)) {
      out[--w] = static_cast<char>(c);
      continue;
    }
    char escape[6];
    const std::size_t length = write_escape(escape, c);
    w -= length;
    std::memcpy(out + w, escape, length);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline unsigned escape_mask_avx2(__m256i chunk) {
  const __m256i control_max = _mm256_set1_epi8(0x1F);
  // A byte is a control byte exactly when its unsigned max with 0x1F is 0x1F: 0x0A gives 0x1F,
  // while 0x41 gives 0x41.
  const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(chunk, control_max), control_max);
  const __m256i quote = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('"'));
  const __m256i backslash = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\\'));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(control, _mm256_or_si256(quote, backslash))));
}

__attribute__((target("avx2,popcnt"))) std::size_t count_escapes_avx2(const unsigned char* s, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const unsigned mask = escape_mask_avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    count += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  return count + count_escapes_scalar(s + i, n - i);
}

// Control characters without a short escape take "\u00XX": four bytes more.
__attribute__((target("avx2,popcnt"))) std::size_t escaped_size_avx2(const unsigned char* s, std::size_t n) {
  const __m256i control_max = _mm256_set1_epi8(0x1F);
  std::size_t size = n;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const unsigned mask = escape_mask_avx2(chunk);
    if (mask == 0) continue;
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(chunk, control_max), control_max);
    __m256i short_control = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('\n'));
    for (const char c : {'\r', '\t', '\b', '\f'}) {
      short_control = _mm256_or_si256(short_control, _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(c)));
    }
    const auto long_form = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_andnot_si256(short_control, control)));
    // Each escaped byte adds one for its backslash and each long form four more, the same 1 and 5
    // as the scalar count: a quote and 0x01 in one chunk add 2 + 4 = 6.
    size += static_cast<std::size_t>(__builtin_popcount(mask)) + 4 * static_cast<std::size_t>(__builtin_popcount(long_form));
  }
  // The scalar tail size includes the tail's own bytes, which size = n already counted, so they
  // are taken off again.
  return size + escaped_size_scalar(s + i, n - i) - (n - i);
}

// Copies 32 bytes at a time whatever they hold, then steps past the clean
// ones. A chunk is stored only while 32 or more input bytes are left, and
// those bytes escape to at least as many, so no store reaches past the end of
// the escaped text.
__attribute__((target("avx2"))) std::size_t escape_avx2(char* out, const unsigned char* s, std::size_t n) {
  char* const start = out;
  std::size_t i = 0;
  while (i + 32 <= n) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chunk);
    const unsigned mask = escape_mask_avx2(chunk);
    if (mask == 0) {
      out += 32;
      i += 32;
      continue;
    }
    // The chunk already stored holds the clean bytes before the first special one, so only the
    // positions move; the escape then overwrites the stored copy from there, and the loop reloads
    // from the next input byte.
    const unsigned clean = static_cast<unsigned>(__builtin_ctz(mask));
    out += clean;
    i += clean;
    out += write_escape(out, s[i]);
    ++i;
  }
  out += escape_scalar(out, s + i, n - i);
  return static_cast<std::size_t>(out - start);
}

// Backwards: a chunk is loaded before anything is stored, and stores never
// reach below the bytes still to be read, since what is left to write is never
// shorter than what is left to read.
__attribute__((target("avx2"))) void move_escaped_avx2(char* out, const char* text, std::size_t n,
                                                        std::size_t escaped) {
  std::size_t r = n;
  std::size_t w = escaped;
  while (r >= 32) {
    const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + r - 32));
    const unsigned mask = escape_mask_avx2(chunk);
    if (mask == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + w - 32), chunk);
      r -= 32;
      w -= 32;
      continue;
    }
    // Bit 31 stands for the byte at r - 1, so the leading zeros count clean bytes at the top: with
    // only bit 29 set, two clean bytes move and the special byte sits at r - 3.
    const auto clean = static_cast<std::size_t>(__builtin_clz(mask));  // clean bytes above the last special
    std::memmove(out + w - clean, text + r - clean, clean);
    r -= clean + 1;
    char escape[6];
    const std::size_t length = write_escape(escape, static_cast<unsigned char>(text[r]));
    w -= clean + length;
    std::memcpy(out + w, escape, length);
  }
  move_escaped_scalar(out, text, r, w);
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#endif

std::size_t count_escapes(const unsigned char* s, std::size_t n) {
#if defined(__x86_64__)
  if (kHaveAvx2) return count_escapes_avx2(s, n);
#endif
  return count_escapes_scalar(s, n);
}

std::size_t escaped_size(const unsigned char* s, std::size_t n) {
#if defined(__x86_64__)
  if (kHaveAvx2) return escaped_size_avx2(s, n);
#endif
  return escaped_size_scalar(s, n);
}

std::size_t escape(char* out, const unsigned char* s, std::size_t n) {
#if defined(__x86_64__)
  if (kHaveAvx2) return escape_avx2(out, s, n);
#endif
  return escape_scalar(out, s, n);
}

}  // namespace

// Needs escaped_size equal to json_escaped_size(text) and that many writable bytes at out; text
// may lie at out itself, since the copy runs backwards.
void move_json_escaped(char* out, std::string_view text, std::size_t escaped_size) {
#if defined(__x86_64__)
  if (kHaveAvx2) return move_escaped_avx2(out, text.data(), text.size(), escaped_size);
#endif
  move_escaped_scalar(out, text.data(), text.size(), escaped_size);
}

void append_json_escaped(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Sized once: every escape takes at most six bytes, and the vector loop
  // stores whole chunks past the end it reports.
  const std::size_t room = n + 5 * count_escapes(s, n) + 32;
  const std::size_t at = out.size();
  // Growing by at least half the capacity keeps repeated appends to one answer amortized instead
  // of reserving each time to the exact size.
  if (out.capacity() < at + room) out.reserve(std::max(at + room, out.capacity() + out.capacity() / 2));
  out.resize(at + room);
  // Example: 10 bytes with 2 escapes get room 10 + 10 + 32 = 52, then the string is cut back to
  // the length escape actually wrote.
  out.resize(at + escape(out.data() + at, s, n));
}

std::size_t write_json_escaped(char* out, std::string_view text) {
  return escape(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::size_t json_escaped_size(std::string_view text) {
  return escaped_size(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // At top level nothing is written; inside a container every item but the first gets a comma
  // before it.
  if (!has_items_.empty()) {
    if (has_items_.back()) out_.push_back(',');
    has_items_.back() = true;
  }
}

void JsonWriter::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_items_.push_back(false);
}

void JsonWriter::close(char bracket) {
  has_items_.pop_back();
  out_.push_back(bracket);
}

void JsonWriter::key(std::string_view name) {
  before_value();
  // The name is written without escaping, so it must hold no quote, backslash or control byte;
  // every key in import_records.cpp is a fixed literal.
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  out_.push_back('"');
  append_json_escaped(out_, text);
  out_.push_back('"');
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
  before_value();
  out_.append("null");
}

}  // namespace quarn::commands
