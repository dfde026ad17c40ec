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
// The wait when the caller names none.
inline constexpr std::chrono::milliseconds kDefaultCheckTimeout{30000};

struct CheckRequest {
  std::vector<std::string> endpoints;  // tried in order until one answers
  std::vector<os::HttpHeader> headers;
  std::chrono::milliseconds timeout = kDefaultCheckTimeout;
  std::string trusted_ca_file;
};

// The newer release, or nothing when the newest is not newer than `current`.
Result<std::optional<ReleaseDescription>> check_for_update(const CheckRequest& request,
                                                           const SemanticVersion& current);

}  // namespace quarn::shell::plugins
