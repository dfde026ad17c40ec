// The update check: the release description fetched from the configured
// endpoint over https, within a bounded wait, and compared with this version.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "os/http_client.h"
#include "shell/context/semantic_version.h"
#include "shell/plugins/updater/release_description.h"

namespace quarn::shell::plugins {

// A description is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t kMaxDescriptionBytes = 1 << 20;
// The whole wait when the caller names none, and the most a caller may name:
// a description arrives in moments, and a check that waits longer holds a
// thread for nothing.
inline constexpr std::chrono::milliseconds kDefaultCheckTimeout{30000};
inline constexpr std::chrono::milliseconds kMaxCheckTimeout = kDefaultCheckTimeout;
// Until the connection stands: a server that does not answer by then is not there.
inline constexpr std::chrono::milliseconds kCheckConnectLimit{5000};

struct CheckRequest {
  std::vector<std::string> endpoints;  // tried in order until one answers
  std::vector<os::HttpHeader> headers;
  std::chrono::milliseconds timeout = kDefaultCheckTimeout;  // at most kMaxCheckTimeout counts
  std::string trusted_ca_file;
};

// The newer release, or nothing when the newest is not newer than `current`.
Result<std::optional<ReleaseDescription>> check_for_update(const CheckRequest& request,
                                                           const SemanticVersion& current);

}  // namespace quarn::shell::plugins
