// See program_run.h.
#include "tests/e2e/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

// The parent's environment, read as the base for the child's.
extern char** environ;

namespace quarn::e2e {

ProgramRun::ProgramRun(const std::string& path, const std::map<std::string, std::optional<std::string>>& env,
                       const std::vector<std::string>& args) {
  // A sorted map of the parent's environment, skipping entries without '='; overrides then set a
  // name, or remove it when the value is nullopt.
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    const auto eq = text.find('=');
    if (eq != std::string_view::npos) merged[std::string(text.substr(0, eq))] = std::string(text.substr(eq + 1));
  }
  for (const auto& [name, value] : env) {
    if (value) {
      merged[name] = *value;
    } else {
      merged.erase(name);
    }
  }
  // envp points into lines, so lines must stay alive until posix_spawn has returned.
  std::vector<std::string> lines;
  for (const auto& [name, value] : merged) lines.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& line : lines) envp.push_back(line.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  // Both pipe ends close on exec; the dup2 onto standard error gives the child its own copy
  // without that flag.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  // Standard input comes from /dev/null, so the child never waits on the test's input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so a read reports end of file once the child and its copies
  // are gone.
  close(pipe_fds[1]);
  stderr_fd_ = pipe_fds[0];
  // The read end is stored before the start failure is thrown.
  if (spawned != 0) throw std::runtime_error(std::string("cannot start ") + path + ": " + std::strerror(spawned));
}

ProgramRun::~ProgramRun() {
  // A child still running is killed and reaped, waiting at most 10 seconds.
  if (running()) {
    kill(pid_, SIGKILL);
    (void)wait_end(std::chrono::seconds(10));
  }
  if (stderr_fd_ >= 0) close(stderr_fd_);
}

// Returns true after a timeout or after reading; false only once the pipe is closed or failing,
// and then the descriptor is closed.
bool ProgramRun::read_some(int timeout_ms) {
  if (stderr_fd_ < 0) return false;
  pollfd watched{stderr_fd_, POLLIN, 0};
  if (poll(&watched, 1, timeout_ms) <= 0) return true;
  char buffer[4096];
  const ssize_t got = read(stderr_fd_, buffer, sizeof buffer);
  if (got <= 0) {
    close(stderr_fd_);
    stderr_fd_ = -1;
    return false;
  }
  stderr_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool ProgramRun::wait_for(const std::string& text, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Reads until the text appears, the deadline passes or the pipe closes; the result is one last
  // search.
  while (stderr_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline || !read_some(100)) return stderr_.find(text) != std::string::npos;
  }
  return true;
}

bool ProgramRun::running() {
  if (end_) return false;
  int status = 0;
  // WNOHANG never blocks; once reaped, end_ caches the result, keeping the exit code or the signal
  // number, so the pid is not waited for again.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  end_ = ProgramEnd{WIFEXITED(status), WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)};
  return false;
}

std::optional<ProgramEnd> ProgramRun::wait_end(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    // Once the pipe is closed, read_some returns at once, so the loop sleeps 50 ms to avoid
    // spinning.
    if (!read_some(50)) usleep(50'000);
  }
  // After the end, output still in the pipe is drained without waiting.
  while (read_some(0) && stderr_fd_ >= 0) {
    pollfd watched{stderr_fd_, POLLIN, 0};
    if (poll(&watched, 1, 0) <= 0) break;
  }
  return end_;
}

}  // namespace quarn::e2e
