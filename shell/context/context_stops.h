// The two ways building the application context can stop: a constant that
// does not parse (a fatal stop of the building thread, reported by the host
// with exit code 101) and an allocation that fails (fail_fast_allocation.h).
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/context/parsed_url.h"
#include "shell/context/semantic_version.h"

namespace quarn::shell {

// Thrown only on the context-building thread; its entry catches it, writes
// what() to standard error and the process ends with exit code 101.
class ContextBuildStop : public std::exception {
 public:
  ContextBuildStop(std::string_view failure, std::source_location where);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The constants of the context: each must parse, or the build stops at `where`,
// the position of the build_app_context call.
ParsedUrl parse_context_url(std::string_view text, std::source_location where);
SemanticVersion parse_context_version(std::string text, std::source_location where);

}  // namespace quarn::shell
