// Splitting a framed request body by UTF-16 counts, checking the UTF-8 on the
// way: plain ASCII goes 8 bytes a step, which is nearly all of a typical text.
#include "shell/ipc/framed_body.h"

#include <cstdint>
#include <cstring>

namespace quarn::shell {
namespace {

constexpr std::size_t kMaxDigits = 10;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Moves `at` past `units` UTF-16 units of well-formed UTF-8; false when the
// text ends first, is not UTF-8, or the count ends inside a surrogate pair.
bool skip_units(const char*& at, const char* end, std::size_t units) {
  const char* p = at;
  while (units > 0) {
    if (units >= 8 && end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        units -= 8;
        continue;
      }
    }
    if (p == end) return false;
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      ++p;
      --units;
      continue;
    }
    const std::ptrdiff_t left = end - p;
    const auto b1 = left > 1 ? static_cast<unsigned char>(p[1]) : 0;
    if (c >= 0xC2 && c <= 0xDF) {
      if (left < 2 || !continuation(b1)) return false;
      p += 2;
      --units;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (left < 3 || !continuation(b1) || !continuation(static_cast<unsigned char>(p[2]))) return false;
      if ((c == 0xE0 && b1 < 0xA0) || (c == 0xED && b1 > 0x9F)) return false;  // overlong, surrogate
      p += 3;
      --units;
    } else if (c >= 0xF0 && c <= 0xF4) {
      if (units < 2 || left < 4 || !continuation(b1) || !continuation(static_cast<unsigned char>(p[2])) ||
          !continuation(static_cast<unsigned char>(p[3])))
        return false;
      if ((c == 0xF0 && b1 < 0x90) || (c == 0xF4 && b1 > 0x8F)) return false;  // overlong, past U+10FFFF
      p += 4;
      units -= 2;
    } else {
      return false;
    }
  }
  at = p;
  return true;
}

// Reads the head line's decimal counts; nullopt for anything but digits
// separated by single spaces.
std::optional<std::vector<std::size_t>> read_counts(std::string_view head) {
  std::vector<std::size_t> counts;
  std::size_t start = 0;
  for (;;) {
    std::size_t stop = head.find(' ', start);
    if (stop == std::string_view::npos) stop = head.size();
    const std::string_view digits = head.substr(start, stop - start);
    if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits[0] == '0'))
      return std::nullopt;
    std::size_t n = 0;
    for (char d : digits) {
      if (d < '0' || d > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(d - '0');
    }
    counts.push_back(n);
    if (stop == head.size()) return counts;
    start = stop + 1;
  }
}

}  // namespace

std::optional<FramedBody> split_framed_body(std::string_view body, std::size_t min_part_units) {
  const std::size_t line_end = body.find('\n');
  if (line_end == std::string_view::npos) return std::nullopt;
  auto counts = read_counts(body.substr(0, line_end));
  if (!counts || counts->empty()) return std::nullopt;
  const char* at = body.data() + line_end + 1;
  const char* const end = body.data() + body.size();
  // Every part is at least min_part_units bytes, so the body bounds their number.
  if (min_part_units == 0 || counts->size() - 1 > body.size() / min_part_units) return std::nullopt;
  FramedBody out;
  out.parts.reserve(counts->size() - 1);
  for (std::size_t i = 0; i < counts->size(); ++i) {
    const std::size_t units = (*counts)[i];
    if (i > 0 && units < min_part_units) return std::nullopt;
    const char* start = at;
    if (!skip_units(at, end, units)) return std::nullopt;
    const std::string_view piece(start, static_cast<std::size_t>(at - start));
    if (i == 0)
      out.skeleton = piece;
    else
      out.parts.push_back(piece);
  }
  if (at != end) return std::nullopt;
  return out;
}

}  // namespace quarn::shell
