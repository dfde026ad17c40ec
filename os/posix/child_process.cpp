// Program search, released starts and forced ends on Linux: posix_spawn with
// the arguments one by one (no shell), kill(2) behind an id guard.
#include "os/child_process.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "os/io_error.h"

extern char** environ;

namespace quarn::os {
namespace {

bool is_executable_file(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Waits for the released program so its exit leaves no zombie in the host.
void* reap(void* raw_pid) {
  const auto pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(raw_pid));
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

void reap_in_background(pid_t pid) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  // Without a thread the program still runs; its exit status merely waits for
  // the host's end to be collected.
  (void)pthread_create(&thread, &attr, reap, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
  pthread_attr_destroy(&attr);
}

}  // namespace

std::string host_folder() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  buffer.resize(static_cast<std::size_t>(length));
  const std::size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

Result<std::string> find_program_in(std::string_view name, const std::string& host_dir,
                                    std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos) return error(kProgramNotFound);
  if (!host_dir.empty() && host_dir.front() == '/') {
    std::string candidate = joined(host_dir, name);
    if (is_executable_file(candidate)) return candidate;
  }
  while (true) {
    const std::size_t colon = path_value.find(':');
    const std::string_view folder = path_value.substr(0, colon);
    // Empty and relative entries would mean the working folder: skipped.
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate = joined(folder, name);
      if (is_executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    path_value.remove_prefix(colon + 1);
  }
  return error(kProgramNotFound);
}

Result<std::string> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  return find_program_in(name, host_folder(), path == nullptr ? std::string_view() : std::string_view(path));
}

Result<pid_t> start_released(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return error(io_error_text(rc));
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return error(io_error_text(rc));
  }
  // Only the standard streams are handed on: the program outlives the host
  // and must not keep its sockets, pipes or files open.
  rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A worker thread's blocked signals and the host's ignored SIGPIPE are the
  // host's business, not the program's.
  sigset_t signals;
  sigemptyset(&signals);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &signals);
  sigaddset(&signals, SIGPIPE);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &signals);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (rc == 0) rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return error(io_error_text(rc));
  reap_in_background(pid);
  return pid;
}

std::optional<pid_t> endable_process_id(std::uint32_t id) {
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return std::nullopt;
  const auto pid = static_cast<pid_t>(id);
  if (pid == getpid()) return std::nullopt;
  return pid;
}

void force_end_process(std::uint32_t id) {
  if (const std::optional<pid_t> pid = endable_process_id(id)) (void)kill(*pid, SIGKILL);
}

}  // namespace quarn::os
