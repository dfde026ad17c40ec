// The runtime authority built from the generated catalogue and window permission
// sets (tools/permissions_gen writes the definition).
#pragma once

#include <memory>
#include <source_location>

#include "shell/authority/runtime_authority.h"

namespace quarn::shell {

// Straight-line construction from constants. A window label that does not
// compile as a glob throws ContextBuildStop naming `where`, the position of the
// context-building call.
std::unique_ptr<RuntimeAuthority> make_runtime_authority(
    std::source_location where = std::source_location::current());

}  // namespace quarn::shell
