// One folder's listing for the import browser and the folder walk: every entry
// with its kind (following links), or the listing's failure text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "os/file_system.h"

namespace quarn::commands {

inline constexpr std::string_view kReadFolderFailedPrefix = "读取目录失败: ";
inline constexpr std::string_view kReadEntryFailedPrefix = "读取目录项失败: ";

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
// When non-zero, reading a listing's entries fails with this system error code.
extern int import_entry_read_errno;
}  // namespace test_hooks
#endif

struct FolderEntry {
  std::string name;  // the raw name as the system returns it
  bool is_folder = false;
  bool queried = false;  // its kind (following links) is known: false for a broken link
  bool regular = false;  // a regular file
};

// Identity of an opened folder, to notice a walk coming back to it.
using os::FolderIdentity;

struct FolderListing {
  FolderIdentity identity;
  std::vector<FolderEntry> entries;  // in the order the system returns them; never "." or ".."
};

// Lists `path` (a link to a folder is followed). An entry counts as a folder
// when its metadata, following links, says so; an entry whose kind cannot be
// queried is not a folder. Fails with "读取目录失败: " or "读取目录项失败: " +
// the I/O error text.
Result<FolderListing> list_folder(const std::string& path);

}  // namespace quarn::commands
