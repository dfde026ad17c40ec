// Where the base folders are on Windows: the known folders of the shell
// (SHGetKnownFolderPath), the program's own under the roaming or local
// application data, the temporary folder and the executable's folder.
#include "os/base_folder_location.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "os/child_process.h"
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

// KF_FLAG_DONT_VERIFY returns the path without checking that the folder exists. On failure the
// result is the empty string, and CoTaskMemFree runs either way (it accepts null).
std::string known_folder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path))) folder = win32::from_wide(path);
  CoTaskMemFree(path);
  return folder;
}

// An empty folder stays empty, so a known folder that cannot be found never turns into the
// relative path of `name` alone.
std::string inside(const std::string& folder, std::string_view name) {
  return folder.empty() ? folder : path_join(folder, name, PathStyle::windows);
}

// GetTempPathW returns 0 on failure, or the size it needs when the buffer is too small. A result
// above MAX_PATH therefore means the path did not fit, and it is treated as none, like 0.
std::string temporary_folder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  if (length == 0 || length > MAX_PATH) return {};
  return win32::from_wide(std::wstring_view(buffer, length));
}

// App folders are the identifier inside a known folder: for id "x", AppLog and Log are both
// <LocalAppData>\x\logs. Each empty result means none.
std::string locate(BaseFolder folder, const std::string& id) {
  switch (folder) {
    // The cache sits under the local application data, not the roaming one, so it is not carried
    // between machines.
    case BaseFolder::AppCache: return inside(known_folder(FOLDERID_LocalAppData), id);
    case BaseFolder::AppConfig:
    case BaseFolder::AppData: return inside(known_folder(FOLDERID_RoamingAppData), id);
    case BaseFolder::AppLocalData: return inside(known_folder(FOLDERID_LocalAppData), id);
    case BaseFolder::AppLog:
    case BaseFolder::Log: return inside(inside(known_folder(FOLDERID_LocalAppData), id), "logs");
    case BaseFolder::Audio: return known_folder(FOLDERID_Music);
    case BaseFolder::Cache:
    case BaseFolder::LocalData: return known_folder(FOLDERID_LocalAppData);
    case BaseFolder::Config:
    case BaseFolder::Data: return known_folder(FOLDERID_RoamingAppData);
    case BaseFolder::Desktop: return known_folder(FOLDERID_Desktop);
    case BaseFolder::Document: return known_folder(FOLDERID_Documents);
    case BaseFolder::Download: return known_folder(FOLDERID_Downloads);
    case BaseFolder::Font: return known_folder(FOLDERID_Fonts);
    case BaseFolder::Home: return known_folder(FOLDERID_Profile);
    case BaseFolder::Picture: return known_folder(FOLDERID_Pictures);
    case BaseFolder::Public: return known_folder(FOLDERID_Public);
    case BaseFolder::Resource: return host_folder();
    case BaseFolder::Temp: return temporary_folder();
    case BaseFolder::Template: return known_folder(FOLDERID_Templates);
    case BaseFolder::Video: return known_folder(FOLDERID_Videos);
    // No Windows folder is meant for these.
    case BaseFolder::Exe:
    case BaseFolder::Runtime: return {};
  }
  // Reached only for a value outside the enumeration.
  return {};
}

}  // namespace

std::string locate_base_folder(BaseFolder folder, const std::string& app_identifier) {
  return locate(folder, app_identifier);
}

}  // namespace quarn::os
