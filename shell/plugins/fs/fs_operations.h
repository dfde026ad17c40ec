// The file-system work behind the "fs" commands, on paths the scope already
// allowed. Errors name the path and carry the system's I/O error text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/resources/memory_budget.h"

namespace quarn::shell::plugins {

// A text file larger than this would not fit the bridge on its way to the page.
inline constexpr std::uint64_t kMaxTextFileBytes = std::uint64_t{512} << 20;

Result<bool> path_exists(const std::string& path);

// The whole file, which must be UTF-8 text. `held` counts the text against
// the memory budget for pages' data before it is read, and keeps counting it.
Result<std::string> read_text_file(const std::string& path, MemoryCharge& held);

struct FolderEntry {
  std::string name;  // lossy UTF-8 of the entry's name
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;  // the entry itself: a link is neither file nor folder here
};
Result<std::vector<FolderEntry>> read_folder(const std::string& path);

// `recursive`: the missing parent folders too, and no error when it exists.
Status make_folder(const std::string& path, bool recursive);

// A file, a link (never what it leads to) or an empty folder; with
// `recursive` a folder with everything inside it.
Status remove_path(const std::string& path, bool recursive);

// How a file is opened: read, write or both; append writes at the end;
// truncate empties it; create makes it when missing, create_new only when missing.
struct OpenOptions {
  bool read = false;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
};

// An open descriptor (close-on-exec) or why not.
Result<int> open_file(const std::string& path, const OpenOptions& options);

// Opens with `options`, writes all of `bytes` and closes.
Status write_file(const std::string& path, std::span<const std::uint8_t> bytes, const OpenOptions& options);

// Writes all of `bytes` to an open file (`path` names it in errors); answers
// how many were written.
Result<std::size_t> write_to(int fd, const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace quarn::shell::plugins
