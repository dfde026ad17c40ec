// Where the import browser starts and what it offers besides: the user's
// profile folder, the working folder and the roots of the file system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quarn::os {

// The user's profile folder as the environment names it (USERPROFILE on
// Windows, HOME here), read afresh on every call; none when the variable is
// unset, empty or not valid Unicode.
std::optional<std::string> profile_folder();

// The process's current working folder; none when the system cannot report it.
std::optional<std::string> working_folder();

struct FileSystemRoot {
  std::string path;          // "C:\" on Windows, "/" here
  std::string display_name;  // "C 盘" on Windows, "/" here
};

// The roots that exist and are folders, in order (drive letters A to Z on
// Windows; drives without readable media are left out).
std::vector<FileSystemRoot> file_system_roots();

}  // namespace quarn::os
