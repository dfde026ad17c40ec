// Turning the path of a request to the app's own origin into table-key text.
#pragma once

#include <string>
#include <string_view>

#include "os/utf8_lossy.h"

namespace quarn::shell {

// Each ill-formed UTF-8 sequence becomes U+FFFD, one per maximal subpart (the
// Unicode and WHATWG rule), so the result is always valid UTF-8.
using os::utf8_lossy;

// Decodes "%XX" escapes (a "%" not followed by two hex digits stays as it is),
// then reads the bytes as UTF-8 with utf8_lossy.
std::string percent_decode_lossy(std::string_view text);

}  // namespace quarn::shell
