// See package_folder.h. A hold is a shared flock(2) on the file: the kernel
// drops it with the last descriptor, also when the process is killed.
#include "shell/plugins/updater/package_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/io_error.h"

namespace quarn::shell::plugins {
namespace {

// Creates the folder and each missing parent with mode 0700, walking the slashes from the left,
// and passes over any prefix that already exists. For "/a/b" it makes "/a", then "/a/b" once find
// gives npos and substr takes the whole string. A relative or empty path fails before any mkdir.
Status make_folder(const std::string& folder) {
  if (folder.empty() || folder.front() != '/') return error("the program has no cache folder to download into");
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      return error("cannot create " + prefix + ": " + os::last_io_error_text());
    }
    if (slash == std::string::npos) return ok_status();
  }
}

// Turns the file's modification time (seconds plus nanoseconds) into a system_clock point; a time
// equal to `before` counts as not earlier.
bool changed_before(const struct stat& facts, std::chrono::system_clock::time_point before) {
  const auto changed =
      std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(facts.st_mtim.tv_sec) + std::chrono::nanoseconds(facts.st_mtim.tv_nsec)));
  return changed < before;
}

}  // namespace

Result<NewPackageFile> create_package_file(const std::string& folder) {
  QUARN_TRY(made, make_folder(folder));
  (void)made;
  std::string path = folder + "/package-XXXXXX";
  // mkostemp rewrites the XXXXXX in `path` in place, so afterwards `path` names the file actually
  // created.
  FileDescriptor file(::mkostemp(path.data(), O_CLOEXEC));
  if (file.get() < 0) return error("cannot create a file in " + folder + ": " + os::last_io_error_text());
  // The flock belongs to the open file that both descriptors share, so the hold outlives closing
  // `file`; if it cannot be taken, the new file is unlinked so nothing is left behind.
  FileDescriptor hold(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));
  if (hold.get() < 0 || ::flock(hold.get(), LOCK_SH) != 0) {
    const std::string why = os::last_io_error_text();
    ::unlink(path.c_str());
    return error("cannot create a file in " + folder + ": " + why);
  }
  return NewPackageFile{std::move(path), std::move(file), std::move(hold)};
}

void remove_stale_packages(const std::string& folder, std::chrono::system_clock::time_point before) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return;
  const int at = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Never through a link, and never anything that might block on opening.
    const FileDescriptor file(::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat facts {};
    if (file.get() < 0 || ::fstat(file.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) continue;
    // Only files older than `before` go; initialise passes the time it runs, so packages this
    // process downloads later are never among them.
    if (!changed_before(facts, before)) continue;
    // Held by a running process: in use.
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlinkat(at, name.c_str(), 0);
  }
  ::closedir(listing);
}

}  // namespace quarn::shell::plugins
