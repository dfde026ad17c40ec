// The argument records of the native commands and how each is taken from a
// call: keys looked up in parameter order, the first failure giving the exact
// error text the page receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/ipc/command_call.h"

namespace quarn::host {

struct KeychainSetArgs {
  std::string service;
  std::string account;
  std::string secret;
};

struct KeychainEntryArgs {
  std::string service;
  std::string account;
};

struct WindowBorderColorArgs {
  std::optional<std::uint32_t> color;
};

struct SaveExportFileArgs {
  std::string default_filename;  // key "defaultFilename"
  std::string content;
};

// `path` is required except for browse_import_directory, where null and
// absent both mean "no path".
struct PathArgs {
  std::optional<std::string> path;
};

struct PathListArgs {
  std::vector<std::string> paths;
};

struct OpenUrlArgs {
  std::string url;
};

struct StopBackendArgs {
  std::uint32_t pid = 0;
};

// Takes single arguments of one command's call.
class ArgumentTaker {
 public:
  ArgumentTaker(std::string_view command, const shell::CommandArguments& arguments)
      : command_(command), arguments_(arguments) {}

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  Result<std::vector<std::string>> string_list(std::string_view key) const;

 private:
  // The value under `key`; null when absent. Errors for a bytes payload.
  Result<const rapidjson::Value*> find(std::string_view key) const;
  Error invalid(std::string_view key, std::string detail) const;

  std::string_view command_;
  const shell::CommandArguments& arguments_;
};

enum class PathPresence { required, optional };

Result<KeychainSetArgs> take_keychain_set_args(const ArgumentTaker& take);
Result<KeychainEntryArgs> take_keychain_entry_args(const ArgumentTaker& take);
Result<WindowBorderColorArgs> take_window_border_color_args(const ArgumentTaker& take);
Result<SaveExportFileArgs> take_save_export_file_args(const ArgumentTaker& take);
Result<PathArgs> take_path_args(const ArgumentTaker& take, PathPresence presence);
Result<PathListArgs> take_path_list_args(const ArgumentTaker& take);
Result<OpenUrlArgs> take_open_url_args(const ArgumentTaker& take);
Result<StopBackendArgs> take_stop_backend_args(const ArgumentTaker& take);

// How the JSON reader names a value it did not expect: "integer `-1`",
// "floating point `1.0`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const rapidjson::Value& value);

}  // namespace quarn::host
