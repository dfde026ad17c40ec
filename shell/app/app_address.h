// Addresses of the application's own origin, quarn://app: the address a window
// definition loads and the part of a request address the assets answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell {

inline constexpr std::string_view kAppAddressScheme = "quarn";
inline constexpr std::string_view kAppAddressOrigin = "quarn://app";

// The address a window definition's url loads. Only pages of the application
// are accepted: "index.html" becomes "quarn://app/index.html".
Result<std::string> window_start_uri(std::string_view url);

// Path, query and fragment of an address whose parsed origin is exactly
// quarn://app, still percent-encoded, "/" at least; nothing for any other.
std::optional<std::string> app_request_path(std::string_view uri);

}  // namespace quarn::shell
