// Glob patterns for window labels and file-system scope entries: "*", "**",
// "?" and "[...]" classes, with "/" as the only separator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::shell {

class GlobPattern {
 public:
  // The error text names the position and the fault.
  static Result<GlobPattern> compile(std::string_view pattern);

  // Labels are plain words: equality, inline, before any glob work.
  bool matches(std::string_view text) const { return literal_ ? text == text_ : matches_glob(text); }
  const std::string& text() const { return text_; }
  // True when the pattern has no wildcard and matches only its own text.
  bool is_literal() const { return literal_; }

 private:
  struct ClassRange {
    char32_t first;
    char32_t last;
  };
  struct Token {
    enum class Kind : std::uint8_t { byte, any_char, any_run, char_class } kind;
    char byte = 0;
    bool negated = false;
    std::vector<ClassRange> ranges;
  };
  // One "/"-separated part of the pattern; `recursive` is a whole "**" part.
  struct Component {
    bool recursive = false;
    bool literal = true;
    std::string literal_text;
    std::vector<Token> tokens;
  };

  bool matches_glob(std::string_view text) const;
  bool component_matches(const Component& component, std::string_view part) const;

  std::string text_;
  bool literal_ = true;  // no wildcard anywhere: plain equality
  std::vector<Component> components_;
};

// `text` written so that a pattern matches it literally (for folder names put
// in front of a pattern).
std::string glob_escape(std::string_view text);

}  // namespace quarn::shell
