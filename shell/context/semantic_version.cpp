// Parser and precedence of semantic versions.
#include "shell/context/semantic_version.h"

#include <charconv>
#include <vector>

namespace quarn::shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return !s.empty();
}

// Consumes the leading digits of `rest` only on success; on an error `rest` is left as it was. "0"
// is accepted, "01" refused, and a digit run above the largest 64-bit value makes from_chars
// report out of range.
Result<std::uint64_t> parse_core_number(std::string_view& rest, const char* what) {
  std::size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  if (n == 0) {
    if (rest.empty()) return error(std::string("unexpected end of input while parsing ") + what);
    return error(std::string("unexpected character '") + rest[0] + "' while parsing " + what);
  }
  if (n > 1 && rest[0] == '0') return error(std::string("invalid leading zero in ") + what);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + n, value);
  if (ec != std::errc()) return error(std::string("value of ") + what + " exceeds u64");
  (void)end;
  rest.remove_prefix(n);
  return value;
}

// Dot-separated identifiers; numeric ones in a pre-release take no leading zero.
Status check_identifiers(std::string_view text, bool pre_release, const char* what) {
  // An empty text, a leading, trailing or doubled dot each yield an empty part and an error; build
  // metadata keeps leading zeros ("+001" passes), while "-01" fails but "-0a" passes.
  if (text.empty()) return error(std::string("empty ") + what);
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return error(std::string("empty identifier in ") + what);
    for (char c : part)
      if (!is_identifier_char(c))
        return error(std::string("unexpected character '") + c + "' in " + what);
    if (pre_release && part.size() > 1 && part[0] == '0' && all_digits(part))
      return error(std::string("invalid leading zero in ") + what + " identifier");
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return ok_status();
}

// Empty parts are kept rather than skipped; "rc.1" gives {"rc", "1"} and a text without dots gives
// one part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Numeric identifiers compare by value and rank below alphanumeric ones, which compare byte by
// byte: "2" < "10", "10" < "a", "B" < "a".
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // At equal length, digit-by-digit order is numeric order: "19" < "21".
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

// Build metadata is never read, so "1.0.0+a" and "1.0.0+b" rank equal.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A version with a pre-release ranks below the same version without one.
  if (a.pre_release.empty() || b.pre_release.empty())
    return a.pre_release.empty() <=> b.pre_release.empty();
  // Both have a pre-release here: parts compare in turn, and when one list is a prefix of the
  // other the longer ranks higher, so "alpha" < "alpha.1" < "alpha.beta".
  const auto pa = split_dots(a.pre_release), pb = split_dots(b.pre_release);
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
    if (auto c = compare_identifier(pa[i], pb[i]); c != 0) return c;
  return pa.size() <=> pb.size();
}

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return error("empty string, expected a semver version");
  std::string_view rest = text;
  SemanticVersion v;
  QUARN_TRY(major, parse_core_number(rest, "major version number"));
  if (rest.empty() || rest[0] != '.')
    return error(rest.empty() ? "unexpected end of input while parsing major version number"
                              : std::string("unexpected character '") + rest[0] +
                                    "' after major version number");
  rest.remove_prefix(1);
  QUARN_TRY(minor, parse_core_number(rest, "minor version number"));
  if (rest.empty() || rest[0] != '.')
    return error(rest.empty() ? "unexpected end of input while parsing minor version number"
                              : std::string("unexpected character '") + rest[0] +
                                    "' after minor version number");
  rest.remove_prefix(1);
  QUARN_TRY(patch, parse_core_number(rest, "patch version number"));
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    // The pre-release runs to the first '+' or the end; a later '-' is an identifier character, so
    // "1.0.0-rc-1" has pre-release "rc-1".
    const std::size_t plus = rest.find('+');
    const std::string_view pre = rest.substr(0, plus);
    // "1.0.0-" gives an empty text here and fails with "empty pre-release".
    if (auto ok = check_identifiers(pre, true, "pre-release"); !ok) return std::move(ok).take_error();
    v.pre_release = std::string(pre);
    rest.remove_prefix(pre.size());
  }
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    // Everything after the '+' is build metadata, so a second '+' fails as "unexpected character
    // '+' in build metadata".
    if (auto ok = check_identifiers(rest, false, "build metadata"); !ok)
      return std::move(ok).take_error();
    v.build = std::string(rest);
    rest = {};
  }
  if (!rest.empty())
    return error(std::string("unexpected character '") + rest[0] + "' after patch version number");
  return v;
}

// Writes the parts in the order they are parsed, so "1.2.3-rc.1+b" parses and prints back
// unchanged.
std::string to_string(const SemanticVersion& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) s += "-" + v.pre_release;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

}  // namespace quarn::shell
