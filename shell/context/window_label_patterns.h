// Window and webview labels compiled into glob patterns while the context is
// built; a label that does not compile stops the build.
#pragma once

#include <initializer_list>
#include <source_location>
#include <string_view>
#include <vector>

#include "shell/authority/glob_pattern.h"

namespace quarn::shell {

// Throws ContextBuildStop (shell/context/context_stops.h) with the pattern error,
// naming `where`, the position of the context-building call.
std::vector<GlobPattern> compile_window_labels(std::initializer_list<std::string_view> labels,
                                               const std::source_location& where);

}  // namespace quarn::shell
