// Turning the path of a request to the app's own origin into table-key text.
#pragma once

#include <string>
#include <string_view>

namespace quarn::shell {

// Replaces each ill-formed UTF-8 sequence by U+FFFD, one per maximal subpart
// (the Unicode and WHATWG rule), so the result is always valid UTF-8.
std::string utf8_lossy(std::string_view bytes);

// Decodes "%XX" escapes (a "%" not followed by two hex digits stays as it is),
// then reads the bytes as UTF-8 with utf8_lossy.
std::string percent_decode_lossy(std::string_view text);

}  // namespace quarn::shell
