// What the shell plug-in's open command accepts: addresses that match its
// pattern, and programs from a short fixed list to open them with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell::plugins {

// Web, mail and telephone addresses only.
inline constexpr std::string_view kOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Nothing when `address` matches kOpenPattern, else the refusal text.
std::optional<std::string> refuse_unmatched_address(std::string_view address);

// The programs `with` may name: each takes the address as its one argument.
inline constexpr std::string_view kOpenPrograms[] = {"xdg-open", "firefox", "chromium", "google-chrome"};

// Nothing for a listed program, else the refusal text.
std::optional<std::string> refuse_unlisted_program(std::string_view program);

}  // namespace quarn::shell::plugins
