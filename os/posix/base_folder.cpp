// Where the base folders are on Linux: the XDG base and user folders, as GLib
// reads them from the environment and ~/.config/user-dirs.dirs.
#include <glib.h>

#include <filesystem>
#include <system_error>

#include "os/base_folder_location.h"

namespace quarn::os {
namespace {

std::string joined(const char* folder, std::string_view name) {
  std::string path(folder != nullptr ? folder : "");
  if (path.empty()) return path;
  if (!name.empty()) path += "/" + std::string(name);
  return path;
}

// A user folder of xdg-user-dirs; where it is not configured, its usual place
// under the home folder (what xdg-user-dirs itself would create).
std::string user_folder(GUserDirectory which, std::string_view fallback) {
  if (const char* folder = g_get_user_special_dir(which); folder != nullptr && folder[0] != '\0') return folder;
  return joined(g_get_home_dir(), fallback);
}

std::string executable_folder() {
  std::error_code failed;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return {};
  return executable.parent_path().string();
}

std::string bin_folder() {
  // $XDG_BIN_HOME is read as the XDG variables are: only an absolute path counts.
  if (const char* bin = g_getenv("XDG_BIN_HOME"); bin != nullptr && bin[0] == '/') return bin;
  return joined(g_get_home_dir(), ".local/bin");
}

std::string locate(BaseFolder folder, const std::string& id) {
  switch (folder) {
    case BaseFolder::AppCache: return joined(g_get_user_cache_dir(), id);
    case BaseFolder::AppConfig: return joined(g_get_user_config_dir(), id);
    case BaseFolder::AppData:
    case BaseFolder::AppLocalData: return joined(g_get_user_data_dir(), id);
    case BaseFolder::AppLog:
    case BaseFolder::Log: return joined(g_get_user_state_dir(), id + "/logs");
    case BaseFolder::Audio: return user_folder(G_USER_DIRECTORY_MUSIC, "Music");
    case BaseFolder::Cache: return joined(g_get_user_cache_dir(), "");
    case BaseFolder::Config: return joined(g_get_user_config_dir(), "");
    case BaseFolder::Data:
    case BaseFolder::LocalData: return joined(g_get_user_data_dir(), "");
    case BaseFolder::Desktop: return user_folder(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case BaseFolder::Document: return user_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case BaseFolder::Download: return user_folder(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
    case BaseFolder::Exe: return bin_folder();
    case BaseFolder::Font: return joined(g_get_user_data_dir(), "fonts");
    case BaseFolder::Home: return joined(g_get_home_dir(), "");
    case BaseFolder::Picture: return user_folder(G_USER_DIRECTORY_PICTURES, "Pictures");
    case BaseFolder::Public: return user_folder(G_USER_DIRECTORY_PUBLIC_SHARE, "Public");
    case BaseFolder::Resource: return executable_folder();
    case BaseFolder::Runtime: return joined(g_getenv("XDG_RUNTIME_DIR"), "");
    case BaseFolder::Temp: return joined(g_get_tmp_dir(), "");
    case BaseFolder::Template: return user_folder(G_USER_DIRECTORY_TEMPLATES, "Templates");
    case BaseFolder::Video: return user_folder(G_USER_DIRECTORY_VIDEOS, "Videos");
  }
  return {};
}

}  // namespace

std::string locate_base_folder(BaseFolder folder, const std::string& app_identifier) {
  std::string path = locate(folder, app_identifier);
  // Only an absolute path names a folder; anything else would be read against the working folder.
  return !path.empty() && path.front() == '/' ? path : std::string();
}

}  // namespace quarn::os
