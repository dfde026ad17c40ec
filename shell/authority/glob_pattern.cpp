// Glob compilation and matching; see glob_pattern.h.
#include "shell/authority/glob_pattern.h"

#include <algorithm>

namespace quarn::shell {
namespace {

// Length of the UTF-8 sequence starting at `text[at]`; an invalid byte counts as one.
std::size_t sequence_length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  // A lead byte from 0xF0 to 0xF4 starts four bytes, 0xE0 to 0xEF three and 0xC2 to 0xDF two.
  // Every other byte, including continuation bytes and 0xF5 and up, counts as one.
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = lead <= 0xEF ? 3 : 1;
  } else if (lead >= 0xC2) {
    length = 2;
  }
  // A sequence cut off by the end of the text, or with a following byte outside 10xxxxxx, falls
  // back to one byte. Callers must pass at < text.size(), so each step advances by at least one
  // and never reads past the end.
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// Joins the payload bits of a sequence of the length sequence_length gave into one code point.
// Length 1 returns the byte itself, so an invalid byte compares as its own value.
char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[at + i])); };
  switch (length) {
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    default: return byte(0);
  }
}

// `position` is a byte offset into the whole pattern, not into the component.
Error syntax_error(std::size_t position, std::string_view message) {
  return error("Pattern syntax error near position " + std::to_string(position) + ": " + std::string(message));
}

// Any of these three bytes sends the text, or one component of it, to glob work.
bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  // A pattern without wildcards keeps components_ empty, so only the equality in matches applies
  // to it.
  glob.literal_ = !has_wildcard(pattern);
  if (glob.literal_) return glob;

  // Splits on "/" exactly as matches_glob splits the text. A leading "/" thus yields an empty
  // literal first component, and "a//b" yields an empty middle one.
  std::size_t start = 0;
  while (true) {
    const std::size_t end = std::min(pattern.find('/', start), pattern.size());
    const std::string_view part = pattern.substr(start, end - start);
    Component component;
    // Only a whole component "**" is recursive; "***" or "a**" fail below instead of being read as
    // "*".
    if (part == "**") {
      component.recursive = true;
    } else if (!has_wildcard(part)) {
      component.literal_text = std::string(part);
    } else {
      component.literal = false;
      for (std::size_t i = 0; i < part.size();) {
        const std::size_t position = start + i;
        const char c = part[i];
        if (c == '*') {
          if (i + 1 < part.size() && part[i + 1] == '*') {
            if (i + 2 < part.size() && part[i + 2] == '*') {
              return syntax_error(position, "wildcards are either regular `*` or recursive `**`");
            }
            return syntax_error(position, "recursive wildcards must form a single path component");
          }
          component.tokens.push_back(Token{Token::Kind::any_run, 0, false, {}});
          ++i;
        } else if (c == '?') {
          component.tokens.push_back(Token{Token::Kind::any_char, 0, false, {}});
          ++i;
        } else if (c == '[') {
          Token token{Token::Kind::char_class, 0, false, {}};
          std::size_t j = i + 1;
          if (j < part.size() && (part[j] == '!' || part[j] == '^')) {
            token.negated = true;
            ++j;
          }
          bool closed = false;
          bool first = true;
          while (j < part.size()) {
            if (part[j] == ']' && !first) {
              closed = true;
              break;
            }
            first = false;
            std::size_t length = sequence_length(part, j);
            const char32_t low = decode(part, j, length);
            j += length;
            char32_t high = low;
            // Range ends are decoded code points, so a range may span multi-byte characters;
            // "[z-a]" fails as an invalid range.
            if (j + 1 < part.size() && part[j] == '-' && part[j + 1] != ']') {
              length = sequence_length(part, j + 1);
              high = decode(part, j + 1, length);
              if (high < low) return syntax_error(position, "invalid range pattern");
              j += 1 + length;
            }
            token.ranges.push_back({low, high});
          }
          if (!closed) return syntax_error(position, "unclosed character class");
          component.tokens.push_back(std::move(token));
          i = j + 1;
        } else {
          // Every other byte, each byte of a multi-byte character included, is its own token, so
          // literal text compares byte by byte.
          component.tokens.push_back(Token{Token::Kind::byte, c, false, {}});
          ++i;
        }
      }
    }
    glob.components_.push_back(std::move(component));
    if (end == pattern.size()) break;
    start = end + 1;
  }
  return glob;
}

bool GlobPattern::component_matches(const Component& component, std::string_view part) const {
  if (component.literal) return part == component.literal_text;
  const auto& tokens = component.tokens;
  // Greedy match with one back-tracking point, the last "*" seen: every other
  // token consumes a determined length, so this is exact.
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t star_token = tokens.size();
  // star_resume is where the text absorbed by the last "*" ends. On a mismatch it grows by one
  // UTF-8 sequence, and matching restarts at the token after that "*".
  std::size_t star_resume = 0;
  while (p < part.size()) {
    bool advanced = false;
    if (t < tokens.size()) {
      const Token& token = tokens[t];
      switch (token.kind) {
        case Token::Kind::any_run:
          star_token = t;
          star_resume = p;
          ++t;
          continue;
        case Token::Kind::byte:
          if (part[p] == token.byte) {
            ++p;
            ++t;
            advanced = true;
          }
          break;
        case Token::Kind::any_char:
          p += sequence_length(part, p);
          ++t;
          advanced = true;
          break;
        case Token::Kind::char_class: {
          const std::size_t length = sequence_length(part, p);
          const char32_t c = decode(part, p, length);
          const bool in = std::any_of(token.ranges.begin(), token.ranges.end(),
                                      [c](const ClassRange& r) { return r.first <= c && c <= r.last; });
          if (in != token.negated) {
            p += length;
            ++t;
            advanced = true;
          }
          break;
        }
      }
    }
    if (advanced) continue;
    // Without an earlier "*", a mismatch, or text left after the last token, is final. For "a*c"
    // on "abc": "a" consumes p=1, "*" records 1, "c" fails on "b", the retry resumes at 2, "c"
    // matches, and all tokens are used.
    if (star_token == tokens.size()) return false;
    star_resume += sequence_length(part, star_resume);
    p = star_resume;
    t = star_token + 1;
  }
  while (t < tokens.size() && tokens[t].kind == Token::Kind::any_run) ++t;
  return t == tokens.size();
}

bool GlobPattern::matches_glob(std::string_view text) const {
  std::vector<std::string_view> parts;
  // A text without "/" is one part; "" is one empty part, and a trailing "/" adds an empty last
  // part.
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find('/', start), text.size());
    parts.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
  // reachable[j]: the components matched so far can end just before part j.
  const std::size_t n = parts.size();
  std::vector<char> reachable(n + 1, 0);
  reachable[0] = 1;
  for (const Component& component : components_) {
    std::vector<char> next(n + 1, 0);
    for (std::size_t j = 0; j <= n; ++j) {
      if (!reachable[j]) continue;
      if (component.recursive) {
        std::fill(next.begin() + static_cast<std::ptrdiff_t>(j), next.end(), 1);
        break;
      }
      if (j < n && component_matches(component, parts[j])) next[j + 1] = 1;
    }
    reachable = std::move(next);
  }
  return reachable[n] != 0;
}

std::string glob_escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Each of these becomes a one-member class: "a*b" becomes "a[*]b" and "[" becomes "[[]", and
    // each matches the byte literally. "/" stays a separator.
    if (c == '*' || c == '?' || c == '[') {
      escaped += '[';
      escaped += c;
      escaped += ']';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace quarn::shell
