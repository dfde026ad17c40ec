// The version of this program's desktop shell (windows, bridge, command groups,
// page scripts), which pages may ask for beside the program's own version.
#pragma once

#include <string_view>

namespace quarn::shell {

inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace quarn::shell
