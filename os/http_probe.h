// A one-shot HTTP probe: does an address answer a GET with a success status?
#pragma once

#include <chrono>
#include <string>

namespace quarn::os {

inline constexpr unsigned kProbeRedirects = 10;

struct ProbeLimits {
  std::chrono::milliseconds connect;
  std::chrono::milliseconds total;
};

// GET over HTTP/1.1 with a client of its own (no connection outlives the
// call), as common clients send it by default: through the proxy the desktop
// names for the address, following up to kProbeRedirects redirects. Only the
// status line and the headers are read. True for a final status of 200 to 299;
// any other status, one redirect more, a failure or running past `limits`
// (`connect` anew for each connection) is false.
bool http_get_succeeds(const std::string& url, ProbeLimits limits);

}  // namespace quarn::os
