// UTF-8 checks and the lossy decoding the import commands use: every maximal
// ill-formed subpart becomes one U+FFFD, as the Unicode Standard recommends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn::os {

// Length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Appends `bytes` to `out`, each maximal ill-formed subpart replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);

// The lossy text of `bytes`; well-formed input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

// Repairs `text` in place; well-formed input is neither copied nor touched.
void make_valid_utf8(std::string& text);

}  // namespace quarn::os
