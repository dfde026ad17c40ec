// Large string arguments travel beside the call's JSON as parts of their own;
// this puts them back where the page took them out, so the command sees the
// value it would have seen from plain JSON.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include <rapidjson/document.h>

#include "base/result.h"

namespace quarn::shell {

// Hands part `index`'s UTF-8 text to `use`; false when there is no such part.
using PartReader = std::function<bool(std::size_t index, const std::function<void(std::string_view)>& use)>;

// In `doc` (the framed JSON, parsed): a string "\0" + decimal index becomes that
// part's text, and "\0\0..." loses its first U+0000. Fails with
// `malformed_text` for a marker that names no part, or with the size error when
// the parts together exceed the bridge's limit.
Status restore_framed_strings(std::string_view command, rapidjson::Document& doc, const PartReader& read_part,
                              std::string_view malformed_text);

// A framed request body (framed_body.h) as the call's value: the skeleton
// parsed as arguments are, its parts put back in place. Fails with the
// malformed-call text for a body that does not split or a marker that names no
// part, else with the argument reader's error.
Result<rapidjson::Document> parse_framed_body(std::string_view command, std::string_view body);

// A script message's arguments JSON as the call's value, parsed as arguments
// are. `marked`: the page marked its own strings; no parts travel with a
// message, so the marks only come off, and a part marker is malformed.
Result<rapidjson::Document> parse_message_arguments(std::string_view command, std::string_view json, bool marked);

}  // namespace quarn::shell
