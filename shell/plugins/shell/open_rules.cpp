// See open_rules.h. The pattern runs on GLib's regular expressions (PCRE2),
// whose matcher keeps its backtracking off the stack, so a long address cannot
// exhaust a thread's stack.
#include "shell/plugins/shell/open_rules.h"

#include <glib.h>

namespace quarn::shell::plugins {
namespace {

GRegex* open_pattern() {
  static GRegex* const compiled = [] {
    GRegex* regex = g_regex_new(std::string(kOpenPattern).c_str(), G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, nullptr);
    g_assert(regex != nullptr);
    return regex;
  }();
  return compiled;
}

}  // namespace

std::optional<std::string> refuse_unmatched_address(std::string_view address) {
  const std::string refusal =
      "shell open refused: the address does not match the allowed pattern " + std::string(kOpenPattern);
  // Text past a NUL would be checked here but never reach the handler; invalid
  // UTF-8 is not text the pattern can speak about.
  if (address.find('\0') != std::string_view::npos ||
      !g_utf8_validate_len(address.data(), static_cast<gsize>(address.size()), nullptr)) {
    return refusal;
  }
  if (!g_regex_match_full(open_pattern(), address.data(), static_cast<gssize>(address.size()), 0,
                          G_REGEX_MATCH_DEFAULT, nullptr, nullptr)) {
    return refusal;
  }
  return std::nullopt;
}

std::optional<std::string> refuse_unlisted_program(std::string_view program) {
  std::string listed;
  for (std::string_view known : kOpenPrograms) {
    if (program == known) return std::nullopt;
    listed += listed.empty() ? "" : ", ";
    listed += known;
  }
  return "shell open refused: the program \"" + std::string(program) + "\" is not one of " + listed;
}

}  // namespace quarn::shell::plugins
