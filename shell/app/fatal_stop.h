// Fatal stops: a failure the program cannot go on from writes its message and
// where it happened to standard error and ends the process with code 101.
#pragma once

#include <source_location>
#include <string_view>

namespace quarn::shell {

inline constexpr int kFatalExitCode = 101;

[[noreturn]] void fatal_stop(std::string_view message,
                             std::source_location where = std::source_location::current());

}  // namespace quarn::shell
