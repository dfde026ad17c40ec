// A folder tree made in a temporary folder for one test and removed after it.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::testing {

class FixtureTree {
 public:
  FixtureTree() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-import.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~FixtureTree() {
    ::chmod(root_.c_str(), 0700);
    ::nftw(
        root_.c_str(),
        [](const char* path, const struct stat*, int, struct FTW*) {
          ::chmod(path, 0700);  // let the removal into folders a test locked
          return 0;
        },
        16, FTW_PHYS);
    ::nftw(
        root_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  FixtureTree(const FixtureTree&) = delete;
  FixtureTree& operator=(const FixtureTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return relative.empty() ? root_ : root_ + "/" + relative; }

  std::string folder(const std::string& relative) const {
    const std::string full = path(relative);
    if (::mkdir(full.c_str(), 0755) != 0) throw std::runtime_error("mkdir " + full);
    return full;
  }
  std::string file(const std::string& relative, const std::string& bytes = "") const {
    const std::string full = path(relative);
    std::FILE* out = std::fopen(full.c_str(), "wb");
    if (out == nullptr) throw std::runtime_error("fopen " + full);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return full;
  }
  std::string link(const std::string& target, const std::string& relative) const {
    const std::string full = path(relative);
    if (::symlink(target.c_str(), full.c_str()) != 0) throw std::runtime_error("symlink " + full);
    return full;
  }
  std::string fifo(const std::string& relative) const {
    const std::string full = path(relative);
    if (::mkfifo(full.c_str(), 0644) != 0) throw std::runtime_error("mkfifo " + full);
    return full;
  }

 private:
  std::string root_;
};

// A file's whole content; none when it cannot be opened.
inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs `work` in a forked child (for process-wide settings such as limits and
// identities) and answers what it answered.
inline std::string run_in_child(const std::function<std::string()>& work) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::string answer = work();
    const char* data = answer.data();
    std::size_t left = answer.size();
    while (left > 0) {
      const ssize_t wrote = ::write(pipe_fds[1], data, left);
      if (wrote <= 0) break;
      data += wrote;
      left -= static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string answer;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer;
}

// Runs `work` where permission bits deny: as root (CI) in a forked child that
// has become "nobody", else in this process. Answers what `work` answered.
inline std::string run_without_privileges(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  return run_in_child([&] {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    return (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) ? work()
                                                                                        : std::string("setuid failed");
  });
}

}  // namespace quarn::testing
