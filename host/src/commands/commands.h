// The bodies of the native commands other than the four imports (those are in
// import_commands.h): plain functions answering JSON text or the exact error
// text for the page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "host/src/commands/command_answer.h"

namespace quarn::shell {
class WindowRef;
}

namespace quarn::commands {

// "1.0.18" as JSON text, fixed in the command.
Result<std::string> get_app_version();

Result<std::string> keychain_set(const std::string& service, const std::string& account, const std::string& secret);
Result<std::string> keychain_get(const std::string& service, const std::string& account);
Result<std::string> keychain_delete(const std::string& service, const std::string& account);
// Main thread; `window` is the calling window (null when the call has none).
Result<std::string> set_window_border_color(std::optional<std::uint32_t> color, const shell::WindowRef* window);
// The save dialog with `default_filename`, then `content` written to the chosen
// file on a worker: answers the written path as JSON, "null" when no file was
// chosen, or the prefixed write error. Returns at once; no thread waits while
// the dialog is open.
void save_export_file(std::string default_filename, std::string content, Answer answer);
Result<std::string> show_in_folder(const std::string& path);
// Starts the default web browser with `url`, which must be an absolute URL
// without control characters; any other text starts nothing and answers
// kNotAnAbsoluteUrl.
Result<std::string> open_url(const std::string& url);
inline constexpr std::string_view kNotAnAbsoluteUrl =
    "invalid URL: only an absolute URL (a scheme, then \":\") without control characters can be opened";
Result<std::string> start_backend();
Result<std::string> stop_backend(std::uint32_t pid);
Result<std::string> check_backend_status();

}  // namespace quarn::commands
