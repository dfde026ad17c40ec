// UTF-8 checks for whole texts (vectorised), beside the lossy decoding the
// import commands use.
#pragma once

#include <string>
#include <string_view>

#include "os/utf8_lossy.h"

namespace quarn::os {

bool is_valid_utf8(std::string_view bytes);

// Repairs `text` in place; well-formed input is neither copied nor touched.
void make_valid_utf8(std::string& text);

}  // namespace quarn::os
