// The base folders of the file-system scope and of the page's path namespace
// ($APPDATA, $DOCUMENT, ...): their numbers and variables (os/base_folder_list.h)
// and where each one is on this system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/base_folder_list.h"

namespace quarn::os {

#define QUARN_BASE_FOLDER_ENUM(number, name, variable) name = number,
enum class BaseFolder : std::uint8_t { QUARN_BASE_FOLDERS(QUARN_BASE_FOLDER_ENUM) };
#undef QUARN_BASE_FOLDER_ENUM

struct BaseFolderInfo {
  BaseFolder folder;
  std::string_view name;      // "AppData": the page's name for it
  std::string_view variable;  // "$APPDATA": how scope entries write it
};

// Every base folder, in number order.
std::span<const BaseFolderInfo> base_folders();
const BaseFolderInfo& base_folder_info(BaseFolder folder);
// The folder a page's number stands for; nothing for any other number.
std::optional<BaseFolder> base_folder_from_number(double number);
// "$APPDATA" -> AppData; nothing for a text that is no variable ("$APP", "$CWD").
std::optional<BaseFolder> base_folder_from_variable(std::string_view variable);

// Where the base folders are for one program (its identifier names the app's
// own folders). On Linux the XDG folders:
//   $APPCACHE  $XDG_CACHE_HOME/<id>     $APPCONFIG $XDG_CONFIG_HOME/<id>
//   $APPDATA, $APPLOCALDATA  $XDG_DATA_HOME/<id>     $APPLOG, $LOG  $XDG_STATE_HOME/<id>/logs
//   $CACHE, $CONFIG, $DATA, $LOCALDATA  the XDG base folders themselves
//   $AUDIO $DESKTOP $DOCUMENT $DOWNLOAD $PICTURE $PUBLIC $TEMPLATE $VIDEO
//       the user folders (xdg-user-dirs), else $HOME/Music, Desktop, Documents, ...
//   $EXE $XDG_BIN_HOME, else $HOME/.local/bin   $FONT $XDG_DATA_HOME/fonts
//   $HOME  $RESOURCE the executable's folder   $RUNTIME $XDG_RUNTIME_DIR   $TEMP
// Thread-safe. The folders are named, not created.
class BaseFolderResolver {
 public:
  explicit BaseFolderResolver(std::string app_identifier) : app_identifier_(std::move(app_identifier)) {}

  // An absolute path, or "base folder $X is not available on this system".
  Result<std::string> resolve(BaseFolder folder) const;

 private:
  std::string app_identifier_;
};

}  // namespace quarn::os
