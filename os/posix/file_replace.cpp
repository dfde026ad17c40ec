#include "os/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "os/io_error.h"

namespace quarn::os {
namespace {

// Gives up finding a free name after this many tries: something else is
// filling the folder with our names.
constexpr int kNameAttempts = 64;

Error failure(int errno_value) { return error(io_error_text(errno_value)); }

// The file a link leads to, so that the link stays and its file is replaced;
// `path` itself when it is no link or leads nowhere yet.
std::string followed(const std::string& path) {
  struct stat link{};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 0 when all of `bytes` went out, else the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Pipes and devices: opened and written as they are.
Status write_in_place(const std::string& path, const std::function<int(int fd)>& write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return failure(errno);
  const int write_failure = write(fd);
  if (::close(fd) != 0 && write_failure == 0 && errno != EINTR) return failure(errno);
  return write_failure == 0 ? ok_status() : Status(failure(write_failure));
}

// A new, empty file in `folder` under a name nobody uses, with the mode a
// newly created file gets (0666 less the umask); answers its descriptor.
Result<int> create_new_file(const std::string& folder, std::string& name_out) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = folder + "/.replace-";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
    name += ".part";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name_out = std::move(name);
      return fd;
    }
    if (errno != EEXIST) return failure(errno);
  }
  return failure(EEXIST);
}

}  // namespace

Status replace_file_contents(const std::string& path, std::string_view bytes) {
  return replace_file_contents_with(path, [bytes](int fd) { return write_all(fd, bytes); });
}

Status replace_file_contents_with(const std::string& path, const std::function<int(int fd)>& write) {
  const std::string target = followed(path);
  struct stat old{};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return failure(errno);
  if (exists) {
    if (S_ISDIR(old.st_mode)) return failure(EISDIR);
    if (!S_ISREG(old.st_mode)) return write_in_place(target, write);
    // Replacing by rename needs only the folder's write access; a file that
    // may not be written stays refused.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return failure(errno);
  }

  const std::string folder = folder_of(target);
  std::string new_path;
  QUARN_TRY(fd, create_new_file(folder, new_path));
  // From here on a failure removes the new file; the old one was never touched.
  const auto give_up = [&new_path](int errno_value) {
    ::unlink(new_path.c_str());
    return failure(errno_value);
  };
  if (exists) {
    // Best effort: a file system without owners or modes keeps the defaults.
    [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
    [[maybe_unused]] const int moded = ::fchmod(fd, old.st_mode & 07777);
  }
  int step_failure = write(fd);
  // File systems that cannot sync say EINVAL; there is nothing more to wait for.
  if (step_failure == 0 && ::fsync(fd) != 0 && errno != EINVAL) step_failure = errno;
  if (::close(fd) != 0 && step_failure == 0 && errno != EINTR) step_failure = errno;
  if (step_failure != 0) return give_up(step_failure);
  if (::rename(new_path.c_str(), target.c_str()) != 0) return give_up(errno);
  // The rename itself lasts once the folder is synced; the content is in place either way.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ok_status();
}

}  // namespace quarn::os
