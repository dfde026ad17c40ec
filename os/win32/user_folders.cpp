// The user's folders on Windows: USERPROFILE, the current directory, and the
// drive roots A:\ to Z:\ that the system reports and that can be queried.
#include "os/user_folders.h"

#include <windows.h>

#include "os/file_system.h"
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {

std::optional<std::string> profile_folder() {
  const DWORD needed = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
  if (needed <= 1) return std::nullopt;
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"USERPROFILE", value.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  value.resize(length);
  if (!win32::is_valid_utf16(value)) return std::nullopt;
  return win32::from_wide(value);
}

std::optional<std::string> working_folder() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring folder(needed, L'\0');
  const DWORD length = GetCurrentDirectoryW(needed, folder.data());
  if (length == 0 || length >= needed) return std::nullopt;
  folder.resize(length);
  return win32::from_wide(folder);
}

std::vector<FileSystemRoot> file_system_roots() {
  // A drive without media must answer "no", not ask the user to insert a disc.
  DWORD previous_mode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
  std::vector<FileSystemRoot> roots;
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) continue;
    std::string root = windows_drive_root(letter);
    if (file_kind(root) != FileKind::folder) continue;
    roots.push_back({std::move(root), windows_drive_display_name(letter)});
  }
  SetThreadErrorMode(previous_mode, nullptr);
  return roots;
}

}  // namespace quarn::os
