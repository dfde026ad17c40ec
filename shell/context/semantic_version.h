// Semantic versions (semver.org 2.0.0): the package version and the versions
// the update feed announces.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell {

// major.minor.patch[-pre][+build]; precedence ignores build.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Precedence order of semver.org, item 11: build metadata does not count.
std::strong_ordering compare_precedence(const SemanticVersion& a, const SemanticVersion& b);
inline bool operator<(const SemanticVersion& a, const SemanticVersion& b) {
  return compare_precedence(a, b) < 0;
}
inline bool operator>(const SemanticVersion& a, const SemanticVersion& b) { return b < a; }

// The exact grammar: no leading zeros, no blanks, no "v" prefix.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

}  // namespace quarn::shell
