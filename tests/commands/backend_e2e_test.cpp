// The local backend commands from a page in a real WebKitGTK window, through
// the command bridge. Uses the probe port 8000 (ctest RESOURCE_LOCK).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "host/src/main/dispatch_command.h"
#include "tests/bridge/web_view_shell.h"
#include "tests/commands/fake_python.h"
#include "tests/commands/tiny_http_server.h"

// Passed to posix_spawn so the sleeper inherits the test's environment.
extern char** environ;

namespace quarn::testing {
namespace {

using nlohmann::json;

TEST(BackendInWindow, PageStartsProbesAndStopsTheBackend) {
  if (!port_is_free(8000)) GTEST_SKIP() << "port 8000 is in use on this machine";
  FakePython fake;
  ScopedEnv reports("QUARN_FAKE_REPORTS", fake.reports().string());
  const char* system_path = std::getenv("PATH");
  // The fake python's folder comes first in PATH, so start_backend runs it and it reports to the
  // folder named in QUARN_FAKE_REPORTS.
  ScopedEnv path("PATH", fake.bin().string() + ":" + (system_path ? system_path : ""));

  char sleep_program[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_program, seconds, nullptr};
  pid_t sleeper = 0;
  // A throwaway sleep process that stop_backend is then asked to kill by its pid.
  ASSERT_EQ(posix_spawn(&sleeper, sleep_program, nullptr, nullptr, argv, environ), 0);

  // Plain commands go to the host's dispatch_command; there are no plugins and no authority.
  WebViewShell shell(shell::CommandRouter([](shell::CommandCall& call) { return host::dispatch_command(call); },
                                          [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
  shell.add_page("/index.html", "<!doctype html><html><body>backend</body></html>");
  ASSERT_TRUE(shell.load("quarn://app/index.html"));

  // A 204 on port 8000 is what makes check_backend_status answer true.
  TinyHttpServer server(8000, TinyHttpServer::answer_with(204));
  ASSERT_TRUE(server.listening());
  // fail turns a rejection into its error value and a resolution into 'resolved', so the negative
  // pid's outcome can be checked.
  const ScriptOutcome outcome = shell.run(R"(
    const q = window.__quarn;
    const fail = (p) => p.then(() => 'resolved', (e) => e);
    return {
      started: await q.invoke('start_backend'),
      healthy: await q.invoke('check_backend_status'),
      stopped: await q.invoke('stop_backend', { pid: )" + std::to_string(sleeper) + R"( }),
      negative: await fail(q.invoke('stop_backend', { pid: -1 })),
    };
  )");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const json out = json::parse(outcome.json);
  EXPECT_EQ(out["started"], "Backend started successfully");
  EXPECT_EQ(out["healthy"], true);
  EXPECT_EQ(out["stopped"], "Backend stopped");
  EXPECT_TRUE(out["negative"].is_string());
  EXPECT_NE(out["negative"], "Backend stopped");
  EXPECT_NE(out["negative"], "resolved");

  int status = 0;
  ASSERT_EQ(waitpid(sleeper, &status, 0), sleeper);
  // The sleeper must have been ended by SIGKILL, not by running out its 30 seconds.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const std::vector<FakeRun> runs = fake.wait_for_runs(1);
  ASSERT_EQ(runs.size(), 1u);
  // One run of the fake python, started on the backend script.
  EXPECT_EQ(runs[0].argv.back(), "backend/main.py");
}

}  // namespace
}  // namespace quarn::testing
