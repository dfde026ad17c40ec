// See update_install.h. The package is copied to a staged file beside the
// program, checked, synced and renamed over it, so the program file is either
// the old one or the new one, whole.
#include "os/update_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <random>
#include <utility>
#include <vector>

#include "os/io_error.h"

namespace quarn::os {
namespace {

constexpr std::string_view kCannot = "cannot install the update: ";

std::string canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

// Whether a "<package>.list" file of the package manager names `paths`.
bool listed_by_package_manager(const std::string& lists_folder, const std::vector<std::string>& paths) {
  DIR* folder = ::opendir(lists_folder.c_str());
  if (folder == nullptr) return false;
  bool listed = false;
  while (!listed) {
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    const std::string_view name(entry->d_name);
    if (!name.ends_with(".list")) continue;
    std::ifstream list(lists_folder + "/" + std::string(name));
    for (std::string line; !listed && std::getline(list, line);) {
      for (const std::string& path : paths) listed = listed || line == path;
    }
  }
  ::closedir(folder);
  return listed;
}

// Copies the package into the staged file, each chunk fed to `check` as it is
// written: what is checked is what is installed, whatever happens to the
// package file meanwhile.
Status copy_checked(int staged, const std::string& package, const PackageCheck& check) {
  const auto cannot = [&package](const std::string& why) {
    return error("cannot copy the package " + package + ": " + why);
  };
  // The package must be a plain file: a FIFO put in its place must not hold the install.
  const int in = ::open(package.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return cannot(last_io_error_text());
  struct stat facts {};
  Status copied = ok_status();
  if (::fstat(in, &facts) != 0) {
    copied = cannot(last_io_error_text());
  } else if (!S_ISREG(facts.st_mode)) {
    copied = cannot("it is not a file");
  }
  std::vector<std::uint8_t> chunk(1 << 20);
  while (copied) {
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) copied = cannot(last_io_error_text());
    if (got <= 0) break;
    if (check.update) check.update(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
    for (ssize_t at = 0; at < got && copied;) {
      const ssize_t wrote = ::write(staged, chunk.data() + at, static_cast<std::size_t>(got - at));
      if (wrote < 0 && errno != EINTR) copied = error(last_io_error_text());
      if (wrote > 0) at += wrote;
    }
  }
  ::close(in);
  return copied;
}

// The file the package is copied into, beside the program: unnamed (O_TMPFILE)
// where the file system allows, so that nothing else can open it at all, else
// under a new name created exclusively with mode 0600. Removed unless placed.
class StagedFile {
 public:
  static Result<StagedFile> create(const std::string& folder) {
    StagedFile staged;
    if (::access("/proc/self/fd", X_OK) == 0) {
      staged.fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    }
    if (staged.fd_ < 0) {
      staged.name_ = folder + ".update-XXXXXX";
      staged.fd_ = ::mkostemp(staged.name_.data(), O_CLOEXEC);
      if (staged.fd_ < 0) return error(last_io_error_text());
    }
    return staged;
  }
  StagedFile(StagedFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)), placed_(other.placed_) {
    other.name_.clear();
  }
  StagedFile& operator=(StagedFile&&) = delete;
  ~StagedFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty() && !placed_) ::unlink(name_.c_str());
  }

  int fd() const { return fd_; }
  // Where this process reads it back.
  std::string readable_path() const { return name_.empty() ? "/proc/self/fd/" + std::to_string(fd_) : name_; }

  // Gives it a name in `folder` when it has none, closes it and renames it over `target`.
  Status place(const std::string& folder, const std::string& target) {
    while (name_.empty()) {
      std::string name = folder + ".update-" + random_suffix();
      if (::linkat(AT_FDCWD, readable_path().c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
      } else if (errno != EEXIST) {
        return error(last_io_error_text());
      }
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) return error(last_io_error_text());
    if (::rename(name_.c_str(), target.c_str()) != 0) return error(last_io_error_text());
    placed_ = true;
    return ok_status();
  }

 private:
  StagedFile() = default;
  static std::string random_suffix() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device seed;
    std::uint64_t bits = (std::uint64_t{seed()} << 32) | seed();
    std::string suffix;
    for (int i = 0; i < 12; ++i, bits >>= 4) suffix += kHex[bits & 0xF];
    return suffix;
  }

  int fd_ = -1;
  std::string name_;  // empty while it has none
  bool placed_ = false;
};

}  // namespace

Status install_update_package(const std::string& package, const UpdateInstall& where, const PackageCheck& check) {
  const std::string& program = where.program_file;
  struct stat facts {};
  if (::lstat(program.c_str(), &facts) != 0) return error(std::string(kCannot) + program + ": " + last_io_error_text());
  const std::string real = canonical(program);
  if (::stat(real.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    return error(std::string(kCannot) + program + " is not a single program file");
  }
  if (listed_by_package_manager(where.package_lists_folder, {program, real})) {
    return error(std::string(kCannot) + program +
                 " was installed by the system's package manager; update it through the package manager");
  }
  const std::string folder = real.substr(0, real.rfind('/') + 1);
  if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0 ||
      ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return error(std::string(kCannot) + program + " cannot be replaced: " + last_io_error_text());
  }

  // Nothing else may open it while it is unchecked. From here on a failure
  // removes it (when it goes); the program was never touched.
  auto staged = StagedFile::create(folder);
  if (!staged) return error(std::string(kCannot) + program + " cannot be replaced: " + staged.error());
  const auto give_up = [](const std::string& why) { return error(std::string(kCannot) + why); };
  const int fd = staged->fd();
  if (Status copied = copy_checked(fd, package, check); !copied) return give_up(copied.error());
  if (check.finish) {
    if (Status verdict = check.finish(staged->readable_path()); !verdict) return give_up(verdict.error());
  }
  // Best effort: a file system without owners or modes keeps the defaults.
  [[maybe_unused]] const int owned = ::fchown(fd, facts.st_uid, facts.st_gid);
  if (::fchmod(fd, facts.st_mode & 07777) != 0) return give_up(last_io_error_text());
  // File systems that cannot sync say EINVAL; there is nothing more to wait for.
  if (::fsync(fd) != 0 && errno != EINVAL) return give_up(last_io_error_text());
  if (Status placed = staged->place(folder, real); !placed) return give_up(placed.error());
  // The rename itself lasts once the folder is synced; the program is in place either way.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

}  // namespace quarn::os
