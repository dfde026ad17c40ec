// The real program's start-up under X: the main window as configured and
// painted, open until closed; stops during start-up end before any window; a
// bad updater entry leaves the program running without the updater.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/e2e/x11_window.h"

namespace quarn::e2e {
namespace {

using std::chrono::seconds;
using Env = std::map<std::string, std::optional<std::string>>;

// Generous: the test build runs under AddressSanitizer.
constexpr seconds kStartLimit{90};

Env reporting(Env extra = {}) {
  extra["QUARN_REPORT_STARTUP"] = "1";
  return extra;
}

// The default window icon as the window system holds it: 32, 32, then ARGB
// per pixel, from the RGBA bytes the build embedded in the program.
std::vector<std::uint32_t> expected_window_icon() {
  std::ifstream in(QUARN_WINDOW_ICON_RGBA, std::ios::binary);
  const std::vector<unsigned char> rgba(std::istreambuf_iterator<char>(in), {});
  std::vector<std::uint32_t> icon{32, 32};
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
    icon.push_back(std::uint32_t{rgba[i + 3]} << 24 | std::uint32_t{rgba[i]} << 16 | std::uint32_t{rgba[i + 1]} << 8 |
                   rgba[i + 2]);
  return icon;
}

// The process's mappings that are both writable and executable, from /proc.
std::vector<std::string> writable_executable_mappings(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const auto perms = line.find(' ') + 1;
    if (line.compare(perms, 3, "rwx") == 0) found.push_back(line);
  }
  return found;
}

// Polls until the window shows more than one colour (the page has painted).
bool painted(X11Window& window) {
  for (int i = 0; i < 200; ++i) {
    if (window.distinct_colours(2) > 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(Startup, MainWindowOpensUndecoratedCentredPaintedAndStaysUntilClosed) {
  // The page reaches the program's own commands: the handler is installed.
  const char* probe = "return 'version ' + await window.__quarn.invoke('get_app_version', {});";
  ProgramRun program(QUARN_APP_PATH, reporting({{"QUARN_TEST_REPORT_PLUGINS", "1"}, {"QUARN_TEST_PAGE_PROBE", probe}}));
  ASSERT_TRUE(program.wait_for("page loaded: main", kStartLimit)) << program.stderr_text();
  EXPECT_TRUE(program.wait_for("probe: version 1.0.18\n", seconds(30))) << program.stderr_text();
  // "updater" joins at set-up, after the configured windows exist.
  EXPECT_NE(program.stderr_text().find("plugins: fs shell process updater\n"), std::string::npos)
      << program.stderr_text();
  EXPECT_LT(program.stderr_text().find("window created: main"), program.stderr_text().find("plugins:"));
  // The bridge's messages went through the program's own script engine, which
  // runs without a JIT there.
  EXPECT_EQ(writable_executable_mappings(program.pid()), std::vector<std::string>{});

  X11Window x11;
  ASSERT_TRUE(x11.connected());
  ASSERT_TRUE(x11.find_for(program.pid()));
  const WindowFacts facts = x11.facts();
  EXPECT_EQ(facts.width, 392);
  EXPECT_EQ(facts.height, 520);
  EXPECT_NEAR(facts.x, (facts.screen_width - 392) / 2, 1);
  EXPECT_NEAR(facts.y, (facts.screen_height - 520) / 2, 1);
  EXPECT_EQ(facts.min_width, 360);
  EXPECT_EQ(facts.min_height, 460);
  EXPECT_TRUE(facts.undecorated);
  EXPECT_EQ(facts.title, "砚舟写作");
  EXPECT_EQ(facts.icon, expected_window_icon()) << "the window's _NET_WM_ICON is not the default window icon";
  EXPECT_TRUE(painted(x11)) << "the window shows a single colour";

  std::this_thread::sleep_for(seconds(1));
  ASSERT_TRUE(program.running()) << program.stderr_text();
  x11.request_close();
  const auto end = program.wait_end(seconds(30));
  ASSERT_TRUE(end) << "still running after its last window was asked to close";
  EXPECT_TRUE(end->exited);
  EXPECT_EQ(end->code, 0) << program.stderr_text();
}

// The engine releases its script context and collects some time after a page's
// calls; the program must still stand afterwards (WebKit's objects carry no
// RTTI, so a sanitizer build that checks vptrs would stop here).
TEST(Startup, APageThatCalledTheBridgeOutlivesTheEnginesCollection) {
  const char* probe =
      "for (let i = 0; i < 20; i++) await window.__quarn.invoke('get_app_version');"
      "return 'called';";
  ProgramRun program(QUARN_APP_PATH, reporting({{"QUARN_TEST_PAGE_PROBE", probe}}));
  ASSERT_TRUE(program.wait_for("probe: called\n", kStartLimit)) << program.stderr_text();
  for (int i = 0; i < 8 && program.running(); ++i) std::this_thread::sleep_for(seconds(1));
  ASSERT_TRUE(program.running()) << program.stderr_text();
  EXPECT_EQ(program.stderr_text().find("runtime error"), std::string::npos) << program.stderr_text();
}

TEST(Startup, AStopWhileBuildingTheContextEndsBeforeAnyWindow) {
  struct Case {
    const char* fault;
    bool exits_101;      // else an abnormal end (fail-fast)
    const char* output;  // on standard error
  };
  const Case cases[] = {
      {"url", true, "building the generated application context failed"},
      {"version", true, "building the generated application context failed"},
      {"alloc", false, " bytes failed"},
  };
  for (const auto& c : cases) {
    ProgramRun program(QUARN_APP_PATH, reporting({{"QUARN_TEST_CONTEXT_FAULT", c.fault}}));
    const auto end = program.wait_end(kStartLimit);
    ASSERT_TRUE(end) << c.fault;
    const std::string& output = program.stderr_text();
    EXPECT_NE(output.find(c.output), std::string::npos) << c.fault << ": " << output;
    EXPECT_EQ(output.find("window created"), std::string::npos) << c.fault << ": " << output;
    if (c.exits_101) {
      EXPECT_TRUE(end->exited && end->code == 101) << c.fault << ": " << output;
      EXPECT_NE(output.find("thread 'gen-context' stopped: "), std::string::npos) << output;
    } else {
      EXPECT_NE(output.find("memory allocation of "), std::string::npos) << output;
      EXPECT_FALSE(end->exited && (end->code == 0 || end->code == 101)) << output;
    }
  }
}

TEST(Startup, FailuresBeforeTheLoopAreFatalStopsWithCode101) {
  struct Case {
    const char* what;
    Env env;
    const char* message;
  };
  const Case cases[] = {
      {"no context thread", reporting({{"QUARN_TEST_THREAD_FAULT", "1"}}),
       "fatal: unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n  at "},
      {"no display", reporting({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}),
       "fatal: error while running application: "},
  };
  for (const auto& c : cases) {
    ProgramRun program(QUARN_APP_PATH, c.env);
    const auto end = program.wait_end(kStartLimit);
    ASSERT_TRUE(end) << c.what;
    EXPECT_TRUE(end->exited && end->code == 101) << c.what << ": " << program.stderr_text();
    EXPECT_NE(program.stderr_text().find(c.message), std::string::npos) << c.what << ": " << program.stderr_text();
    EXPECT_EQ(program.stderr_text().find("window created"), std::string::npos) << c.what;
  }
}

TEST(Startup, AnUnacceptableUpdaterEntryLeavesTheProgramRunningWithoutTheUpdater) {
  const char* probe =
      "return await window.__quarn.invoke('plugin:updater|check', {})"
      ".then(v => 'resolved ' + JSON.stringify(v), e => 'rejected ' + e);";
  ProgramRun program(QUARN_APP_PATH, reporting({{"QUARN_TEST_UPDATER_SETTINGS", R"({"endpoints": 5})"},
                                                {"QUARN_TEST_REPORT_PLUGINS", "1"},
                                                {"QUARN_TEST_PAGE_PROBE", probe}}));
  ASSERT_TRUE(program.wait_for("page loaded: main", kStartLimit)) << program.stderr_text();
  EXPECT_NE(program.stderr_text().find("plugins: fs shell process\n"), std::string::npos) << program.stderr_text();
  EXPECT_TRUE(program.wait_for("probe: rejected plugin updater not found\n", seconds(30))) << program.stderr_text();
  EXPECT_TRUE(program.running());
}

TEST(Startup, TheMainWindowsPermissionSetGuardsShellCommands) {
  // The generated runtime authority decides for the real main window.
  const char* probe =
      "const r = (n) => window.__quarn.invoke(n, {}).then(v => 'resolved', e => String(e));"
      "return [await r('plugin:window|destroy'), await r('plugin:fs|read_file'),"
      " await r('plugin:updater|install'), await r('Get_app_version')].join(' / ');";
  ProgramRun program(QUARN_APP_PATH, reporting({{"QUARN_TEST_PAGE_PROBE", probe}}));
  ASSERT_TRUE(program.wait_for("page loaded: main", kStartLimit)) << program.stderr_text();
  EXPECT_TRUE(program.wait_for("probe: Command plugin:window|destroy not allowed by ACL"
                               " / Command plugin:fs|read_file not allowed by ACL"
                               " / Command plugin:updater|install not allowed by ACL"
                               " / Command Get_app_version not found\n",
                               seconds(30)))
      << program.stderr_text();
}

}  // namespace
}  // namespace quarn::e2e
