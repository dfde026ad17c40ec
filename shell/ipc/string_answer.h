// Turns an answer that is one JSON string into the UTF-8 text it stands for, so
// a large string answer reaches the page as the string itself, not as JSON for
// the page to parse.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarn::shell {

// Decodes `json`, a JSON text holding one string literal (white space around it
// allowed), into `out`, which has room for json.size() bytes; an escaped
// surrogate without its partner becomes U+FFFD, as lone_surrogates.h does.
// Answers the decoded length; nullopt when `json` is anything else or the
// string cannot travel as UTF-8 text: invalid JSON or UTF-8, or a NUL.
std::optional<std::size_t> decode_string_answer(std::string_view json, char* out);

}  // namespace quarn::shell
