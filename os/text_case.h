// Lower-casing text with the full Unicode mapping: the Unicode Standard's
// default case conversion (no locale tailoring), final sigma included.
#pragma once

#include <string>
#include <string_view>

namespace quarn::os {

// `text` must be valid UTF-8. Should the system's case mapping be unavailable,
// only ASCII letters are lowered.
std::string to_lower_full(std::string_view text);

}  // namespace quarn::os
