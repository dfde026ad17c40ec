// Lossy UTF-8 decoding, one rule for every caller: each maximal ill-formed
// subpart becomes one U+FFFD, as the Unicode Standard and WHATWG recommend.
// Needs nothing but the C++ library, so build-time tools can share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::os {

// Length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

// Appends `bytes` to `out`, each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// The lossy text of `bytes`; well-formed input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quarn::os
