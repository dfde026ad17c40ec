// Absolute URLs as far as the configuration holds them (the development URL).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell {

struct ParsedUrl {
  std::string scheme;                 // lower case
  std::string host;                   // lower case
  std::optional<std::uint16_t> port;  // absent when it is the scheme's default
  std::string path;                   // "/" at least, for http and https
  friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

// Parses "scheme://host[:port][/path]"; query and fragment are not kept.
// Errors are the parser's short texts ("relative URL without a base", ...).
Result<ParsedUrl> parse_url(std::string_view text);

}  // namespace quarn::shell
