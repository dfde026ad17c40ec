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
#include "shell/ipc/argument_taker.h"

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

using shell::ArgumentTaker;
using shell::describe_unexpected;

enum class PathPresence { required, optional };

Result<KeychainSetArgs> take_keychain_set_args(const ArgumentTaker& take);
Result<KeychainEntryArgs> take_keychain_entry_args(const ArgumentTaker& take);
Result<WindowBorderColorArgs> take_window_border_color_args(const ArgumentTaker& take);
Result<SaveExportFileArgs> take_save_export_file_args(const ArgumentTaker& take);
Result<PathArgs> take_path_args(const ArgumentTaker& take, PathPresence presence);
Result<PathListArgs> take_path_list_args(const ArgumentTaker& take);
Result<OpenUrlArgs> take_open_url_args(const ArgumentTaker& take);
Result<StopBackendArgs> take_stop_backend_args(const ArgumentTaker& take);

}  // namespace quarn::host
