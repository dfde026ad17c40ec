// The file-system plug-in's scope: which paths its commands may touch, from the
// resolved global scope of "fs" with its base-folder variables filled in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/authority/glob_pattern.h"
#include "shell/authority/resolved_permissions.h"

namespace quarn::shell {

// The folders that scope variables stand for. An empty or relative folder makes
// the entries that name it cover nothing.
struct BaseFolders {
  std::string resource;  // $RESOURCE: the folder of the executable
  std::string app_data;  // $APPDATA: the program's data folder
  std::string document;  // $DOCUMENT: the user's documents folder

  // From this process and this user's XDG settings; `app_identifier` names the data folder.
  static BaseFolders for_this_process(std::string_view app_identifier);
};

class FsScope {
 public:
  // Entries are path globs, as plain texts or as objects {"path": ...}.
  static Result<FsScope> create(const ResolvedScope& scope, const BaseFolders& folders);

  // The normalised absolute path the command may use, or "forbidden path: " + path.
  // A relative path is placed under `base_folder` when the call names one.
  Result<std::string> allow(std::string_view path, std::optional<std::string_view> base_folder = {}) const;

 private:
  std::vector<GlobPattern> allow_;
  std::vector<GlobPattern> deny_;
};

// "." and ".." resolved by the text alone, repeated and trailing "/" dropped;
// ".." at the root stays at the root.
std::string normalize_path_lexically(std::string_view path);

}  // namespace quarn::shell
