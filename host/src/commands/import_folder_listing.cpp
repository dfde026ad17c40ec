#include "host/src/commands/import_folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "os/io_error.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
int import_entry_read_errno = 0;
}  // namespace test_hooks
#endif

namespace {

class FolderHandle {
 public:
  explicit FolderHandle(DIR* dir) : dir_(dir) {}
  ~FolderHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What an entry is, following links. The listing's own type answers for
// plain folders, files and special files; only links and unknown types cost a
// query, and that one query answers both questions.
void classify(int folder_fd, const dirent& entry, FolderEntry& listed) {
  switch (entry.d_type) {
    case DT_DIR:
      listed.is_folder = true;
      return;
    case DT_REG:
      listed.queried = true;
      listed.regular = true;
      return;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:  // FIFO, socket or device
      listed.queried = true;
      return;
  }
  struct stat info {};
  listed.queried = ::fstatat(folder_fd, entry.d_name, &info, 0) == 0;
  listed.is_folder = listed.queried && S_ISDIR(info.st_mode);
  listed.regular = listed.queried && S_ISREG(info.st_mode);
}

}  // namespace

Result<FolderListing> list_folder(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return error(std::string(kReadFolderFailedPrefix) + os::io_error_text(EINVAL));
  }
  const FolderHandle folder(::opendir(path.c_str()));
  if (folder.get() == nullptr) return error(std::string(kReadFolderFailedPrefix) + os::last_io_error_text());
  const int folder_fd = ::dirfd(folder.get());

  FolderListing listing;
  struct stat info {};
  if (::fstat(folder_fd, &info) == 0) listing.identity = FolderIdentity{info.st_dev, info.st_ino};

  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
#if defined(QUARN_TEST_HOOKS)
    if (test_hooks::import_entry_read_errno != 0 && !listing.entries.empty()) {
      entry = nullptr;
      errno = test_hooks::import_entry_read_errno;
    }
#endif
    if (entry == nullptr) {
      if (errno != 0) return error(std::string(kReadEntryFailedPrefix) + os::last_io_error_text());
      break;
    }
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    FolderEntry listed{entry->d_name};
    classify(folder_fd, *entry, listed);
    listing.entries.push_back(std::move(listed));
  }
  return listing;
}

}  // namespace quarn::commands
