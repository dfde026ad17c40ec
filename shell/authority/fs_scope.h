// The file-system plug-in's scope: which paths its commands may touch, from the
// resolved global scope of "fs" with its base-folder variables filled in.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/base_folder.h"
#include "shell/authority/glob_pattern.h"
#include "shell/authority/resolved_permissions.h"

namespace quarn::shell {

// The folders that scope variables stand for ("$APPDATA", "$DOCUMENT", ...).
// A folder that is absent, empty or relative makes the entries naming it cover
// nothing; "$APP" and "$CWD" are no variables and stay literal.
class BaseFolders {
 public:
  BaseFolders() = default;
  BaseFolders(std::initializer_list<std::pair<const os::BaseFolder, std::string>> folders) : folders_(folders) {}

  // Every base folder of this process, as the base-folder resolver places them;
  // `app_identifier` names the program's own folders.
  static BaseFolders for_this_process(std::string_view app_identifier);

  std::optional<std::string_view> find(os::BaseFolder folder) const;

 private:
  std::map<os::BaseFolder, std::string> folders_;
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
