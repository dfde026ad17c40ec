// See update_install.h. The package is copied to a new file beside the program,
// synced and renamed over it (os/file_replace.h), so the program file is
// either the old one or the new one, whole.
#include "os/update_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "os/file_replace.h"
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

// 0, or the errno of the failed read or write.
int copy_into(int out, const std::string& package) {
  const int in = ::open(package.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  std::vector<char> chunk(1 << 20);
  int failed = 0;
  for (;;) {
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) failed = errno;
      break;
    }
    for (ssize_t at = 0; at < got && failed == 0;) {
      const ssize_t wrote = ::write(out, chunk.data() + at, static_cast<std::size_t>(got - at));
      if (wrote < 0 && errno != EINTR) failed = errno;
      if (wrote > 0) at += wrote;
    }
    if (failed != 0) break;
  }
  ::close(in);
  return failed;
}

}  // namespace

Status install_update_package(const std::string& package, const UpdateInstall& where) {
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
  if (auto replaced = replace_file_contents_with(real, [&package](int fd) { return copy_into(fd, package); });
      !replaced) {
    return error(std::string(kCannot) + replaced.error());
  }
  return ok_status();
}

}  // namespace quarn::os
