// The app's own origin, quarn://app, decided on a parsed URI (scheme, host,
// port), never on URI text.
#pragma once

#include <string_view>

namespace quarn::shell {

inline constexpr std::string_view kAppScheme = "quarn";
inline constexpr std::string_view kAppHost = "app";

// True when `uri` parses as an absolute URI whose origin is exactly quarn://app
// (no port, no user information).
bool is_app_origin(std::string_view uri);

}  // namespace quarn::shell
