// Turns the argument text a page sent into the JSON value a command call
// carries, within the bridge's size and nesting limits.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "base/result.h"

namespace quarn::shell {

// The reader scans 16 bytes at a time and may look up to 15 bytes past the text's
// end: give `json` this much spare capacity to spare it a copy.
inline constexpr std::size_t kJsonScanPadding = 16;

// Parses `json` (one JSON value), each escaped lone surrogate read as U+FFFD.
// The error text names `command`.
Result<rapidjson::Document> parse_call_arguments(std::string_view command, std::string json);

}  // namespace quarn::shell
