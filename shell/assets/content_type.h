// The content type a window receives for an entry of the asset table.
#pragma once

#include <string_view>

namespace quarn::shell {

// From the key's extension, case-insensitively; "application/octet-stream" when
// the extension is not one the user interface ships.
std::string_view content_type_for_key(std::string_view key);

}  // namespace quarn::shell
