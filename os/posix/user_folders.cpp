// The user's folders on Linux: HOME stands for the Windows profile folder, and
// the one root of the file tree is "/".
#include "os/user_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "os/file_system.h"
#include "os/utf8.h"

namespace quarn::os {

std::optional<std::string> profile_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0' || !is_valid_utf8(home)) return std::nullopt;
  return std::string(home);
}

std::optional<std::string> working_folder() {
  char* working = ::getcwd(nullptr, 0);
  if (working == nullptr) return std::nullopt;
  std::string folder(working);
  std::free(working);
  return folder;
}

std::vector<FileSystemRoot> file_system_roots() {
  std::vector<FileSystemRoot> roots;
  if (file_kind("/") == FileKind::folder) roots.push_back({"/", "/"});
  return roots;
}

}  // namespace quarn::os
