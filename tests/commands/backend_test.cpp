// Starting and stopping the local backend: the program search, a released
// start that leaves no zombie and outlives the host, and the guarded stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <fstream>

#include "host/src/commands/commands.h"
#include "os/child_process.h"
#include "os/io_error.h"
#include "tests/commands/fake_python.h"

extern char** environ;

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The answer is JSON text, so the expected value keeps its quotes.
constexpr const char* kStarted = "\"Backend started successfully\"";

// Runs the test in a working folder of its own (no backend folder in it).
class BackendStart : public ::testing::Test {
 protected:
  // Each test runs in a fresh, empty working folder; the old one is restored in TearDown because
  // the working folder is process-wide.
  void SetUp() override {
    old_cwd_ = fs::current_path();
    fs::current_path(work_.path());
  }
  void TearDown() override { fs::current_path(old_cwd_); }

  std::string system_path() const {
    const char* path = std::getenv("PATH");
    return path == nullptr ? "" : path;
  }

  FakePython fake_;
  TempFolder work_;
  fs::path old_cwd_;
  // Initialised after fake_, which is declared above it and whose reports folder it names.
  ScopedEnv reports_{"QUARN_FAKE_REPORTS", fake_.reports().string()};
};

// 'Z' while a zombie, '\0' once the process is gone.
char process_state(pid_t pid) {
  // The state is the field after the last ')' of /proc/<pid>/stat, because the program name in
  // parentheses may itself hold ')': in "123 (py) Z 1 ..." the character two past ')' is 'Z'; an
  // unreadable file means the process is gone.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return '\0';
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// Polls every 20 ms until the stat file can no longer be read, i.e. the process has been reaped,
// not just left as a zombie.
bool gone_within(pid_t pid, std::chrono::seconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (process_state(pid) != '\0') {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST_F(BackendStart, StartsPythonOnTheScriptInTheWorkingFolder) {
  ScopedEnv path("PATH", fake_.bin().string() + ":" + system_path());
  const Result<std::string> answer = commands::start_backend();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, kStarted);
  const std::vector<FakeRun> runs = fake_.wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argv, (std::vector<std::string>{(fake_.bin() / "python").string(), "backend/main.py"}));
  EXPECT_EQ(fs::canonical(runs[0].working_folder), fs::canonical(work_.path()));
}

TEST_F(BackendStart, TwoCallsStartTwoProcessesThatLeaveNoZombie) {
  ScopedEnv path("PATH", fake_.bin().string() + ":" + system_path());
  ASSERT_TRUE(commands::start_backend().ok());
  ASSERT_TRUE(commands::start_backend().ok());
  const std::vector<FakeRun> runs = fake_.wait_for_runs(2);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].pid, runs[1].pid);
  for (const FakeRun& run : runs) {
    // Each started process must vanish within 10 s; one stuck in state 'Z' was never reaped.
    EXPECT_TRUE(gone_within(run.pid, 10s)) << "pid " << run.pid << " state " << process_state(run.pid);
  }
}

TEST_F(BackendStart, HandsOnOnlyTheStandardStreams) {
  // A descriptor the host left inheritable must not stay open in a program
  // that outlives it.
  const int leaked = open(work_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(leaked, 3);
  ScopedEnv path("PATH", fake_.bin().string() + ":" + system_path());
  // The fake python reports whether this descriptor number is open in it; it must be "closed".
  ScopedEnv check("QUARN_FAKE_CHECK_FD", std::to_string(leaked));
  ASSERT_TRUE(commands::start_backend().ok());
  const std::vector<FakeRun> runs = fake_.wait_for_runs(1);
  close(leaked);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].checked_fd, "closed");
}

TEST_F(BackendStart, NeverTakesPythonFromTheWorkingFolder) {
  // Executable "python"s in the working folder and under relative PATH entries.
  write_file(work_.path() / "python", "#!/bin/sh\nexit 0\n", 0755);
  write_file(work_.path() / "rel" / "python", "#!/bin/sh\nexit 0\n", 0755);
  TempFolder empty;
  ScopedEnv path("PATH", ":.:rel::" + empty.path().string() + ":");
  const Result<std::string> answer = commands::start_backend();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to start backend: program not found");
}

TEST_F(BackendStart, AFailedStartCarriesTheSystemsText) {
  TempFolder bin;
  // Executable but neither a binary nor a script, so exec fails with ENOEXEC and the error carries
  // the system's text for it.
  write_file(bin.path() / "python", "\x01\x02 not a program", 0755);
  ScopedEnv path("PATH", bin.path().string());
  const Result<std::string> answer = commands::start_backend();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "Failed to start backend: " + os::io_error_text(ENOEXEC));
}

TEST_F(BackendStart, TheBackendOutlivesTheHost) {
  ScopedEnv path("PATH", fake_.bin().string() + ":" + system_path());
  ScopedEnv delay("QUARN_FAKE_DELAY", "1");
  // The forked child plays the host, starts the backend and exits at once with _exit; the delayed
  // fake run must still be reported after that host has been reaped.
  const pid_t host = fork();
  ASSERT_GE(host, 0);
  if (host == 0) _exit(commands::start_backend().ok() ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(host, &status, 0), host);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fake_.wait_for_runs(1).size(), 1u);
}

TEST(ProgramSearch, HostFolderThenAbsolutePathFoldersInOrder) {
  TempFolder root;
  const fs::path host = root.path() / "host", a = root.path() / "a", b = root.path() / "b",
                 c = root.path() / "c";
  write_file(host / "other", "", 0755);
  write_file(a / "python", "#!/bin/sh\n", 0644);  // not executable
  fs::create_directories(b / "python");           // a folder
  write_file(c / "python", "#!/bin/sh\n", 0755);
  write_file(root.path() / "d" / "python", "#!/bin/sh\n", 0755);
  // Search order trace: a's python is not executable, the empty and "relative" entries are
  // skipped, b's python is a folder, so c's is found before d's.
  const std::string path = a.string() + "::relative:" + b.string() + ":" + c.string() + ":" +
                           (root.path() / "d").string();

  EXPECT_EQ(*os::find_program_in("python", host.string(), path), (c / "python").string());
  write_file(host / "python", "#!/bin/sh\n", 0755);
  // Once the host folder has an executable python, it wins over every PATH folder.
  EXPECT_EQ(*os::find_program_in("python", host.string(), path), (host / "python").string());
  EXPECT_EQ(os::find_program_in("python", "", a.string()).error(), "program not found");
  EXPECT_EQ(os::find_program_in("python", "", "").error(), "program not found");
  // A name with a path part is not resolved against the folders, even though a/../c/python is
  // executable.
  EXPECT_EQ(os::find_program_in("../c/python", "", a.string()).error(), "program not found");
}

TEST(BackendStop, EndsTheProcessWithThatId) {
  char sleep_program[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_program, seconds, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, sleep_program, nullptr, nullptr, argv, environ), 0);
  // The pid travels as an unsigned 32-bit id, as it does from the page.
  const Result<std::string> answer = commands::stop_backend(static_cast<std::uint32_t>(pid));
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "\"Backend stopped\"");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(BackendStop, AnswersStoppedForIdsThatEndNothing) {
  // INT_MAX lies above any pid_max; the host's own id is refused.
  for (const std::uint32_t id : {static_cast<std::uint32_t>(INT_MAX), static_cast<std::uint32_t>(getpid())}) {
    const Result<std::string> answer = commands::stop_backend(id);
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, "\"Backend stopped\"");
  }
}

TEST(BackendStop, OnlyPositiveIdsOtherThanTheHostAreEverSignalled) {
  // Checked on the guard alone: sending SIGKILL to 0 or to -1 would take the
  // test run (or every process of the user) with it.
  const std::uint32_t host = static_cast<std::uint32_t>(getpid());
  // Any pid other than the host's; only the guard is called, so nothing is signalled.
  const std::uint32_t other = host == 12345 ? 12346 : 12345;
  struct Case {
    std::uint32_t id;
    std::optional<pid_t> expected;
  };
  // Ids are unsigned but pid_t is signed: 2147483648 wraps to INT_MIN, 4294967295 to -1 and
  // 4294967294 to -2, all refused like 0 and the host; 1, another pid and INT_MAX pass unchanged.
  const Case cases[] = {
      {0, std::nullopt},
      {host, std::nullopt},
      {static_cast<std::uint32_t>(INT_MAX) + 1, std::nullopt},  // INT_MIN as pid_t
      {4294967295u, std::nullopt},                              // -1: every process
      {4294967294u, std::nullopt},                              // -2: a process group
      {1, 1},
      {other, static_cast<pid_t>(other)},
      {static_cast<std::uint32_t>(INT_MAX), INT_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(os::endable_process_id(c.id), c.expected) << c.id;
}

}  // namespace
}  // namespace quarn::testing
