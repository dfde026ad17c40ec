// The texts with which the bridge itself refuses a call, before any command runs.
#pragma once

#include <string>
#include <string_view>

#include "shell/ipc/bridge_limits.h"

namespace quarn::shell {

inline constexpr std::string_view kMalformedCall = "malformed IPC message";

inline std::string refused_text(std::string_view name) {
  return "Command " + std::string(name) +
         " refused: only the app's own top-level page (quarn://app) may call native commands";
}

inline std::string too_many_text() {
  return "too many calls in flight: a page may wait for at most " +
         std::to_string(limits::kMaxCallsInFlightPerPage) + " answers at once";
}

inline std::string too_large_text(std::string_view name) {
  return "invalid args for command `" + std::string(name) + "`: the arguments are too large";
}

}  // namespace quarn::shell
