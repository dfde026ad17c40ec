// Fatal stops of the context build, and the test switch that injects them.
#include "shell/context/context_stops.h"

#include <cstdlib>

namespace quarn::shell {
namespace {

#ifdef QUARN_TEST_HOOKS
// QUARN_TEST_CONTEXT_FAULT=version|url makes that constant fail to parse.
bool fault_injected(std::string_view which) {
  // Matches only the whole variable value: "url" fires here, "urls" does not.
  const char* fault = std::getenv("QUARN_TEST_CONTEXT_FAULT");
  return fault != nullptr && which == fault;
}
#endif

}  // namespace

// The position comes from `where`, so the message names the caller's file, line and column, not
// this file.
ContextBuildStop::ContextBuildStop(std::string_view failure, std::source_location where)
    : message_("a result that had to be a value was an error: " + std::string(failure) + ", at " +
               where.file_name() + ":" + std::to_string(where.line()) + ":" +
               std::to_string(where.column())) {}

ParsedUrl parse_context_url(std::string_view text, std::source_location where) {
#ifdef QUARN_TEST_HOOKS
  // 99999 is above 65535, so parse_url refuses it with "invalid port number" and the stop below is
  // thrown.
  if (fault_injected("url")) text = "http://localhost:99999/";
#endif
  auto url = parse_url(text);
  if (!url) throw ContextBuildStop(url.error(), where);
  return std::move(url).value();
}

SemanticVersion parse_context_version(std::string text, std::source_location where) {
#ifdef QUARN_TEST_HOOKS
  // With no patch part the parse stops right after the minor number, with "unexpected end of input
  // while parsing minor version number".
  if (fault_injected("version")) text = "1.0";
#endif
  auto version = parse_semantic_version(text);
  if (!version) throw ContextBuildStop(version.error(), where);
  return std::move(version).value();
}

}  // namespace quarn::shell
