// Runs the real shell in the test process: the program's generated context (its
// main window, pages and permission sets), the built-in groups and the command
// bridge, on a private display. The test body runs once the configured windows
// exist, drives pages by running scripts in them and inspects the windows; when
// it returns the harness closes every window, which ends the run. Used by the
// end-to-end tests and the window benchmarks.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/app/shell.h"
#include "tests/groups/private_display.h"
#include "tests/support/page_script.h"

namespace quarn::testing {


class ShellHarness {
 public:
  struct Options {
    bool window_manager = false;
    // Adjusts the generated context before the run (switches, windows).
    std::function<void(shell::AppContext&)> adjust_context;
    // The bridge's hooks; empty: the shell's own command bridge.
    shell::BridgeFactory bridge;
  };

  // Runs `body` inside the shell's running loop; an error when the display or
  // the shell could not start.
  static Status run(Options options, const std::function<void(ShellHarness&)>& body);

  shell::App& app() { return *app_; }

  // Spins the loop until `done` or the timeout; true when done.
  bool spin_until(const std::function<bool()>& done, double seconds = 20);
  // Waits until the window's page has finished loading.
  bool wait_loaded(const std::string& label, double seconds = 60);
  // Runs `body` as an async function in the window's top-level page and waits.
  ScriptOutcome eval(const std::string& label, const std::string& body, double seconds = 30);
  // Opens window `label` on the page at `url` ("/route?query") from the main
  // window's page, as the UI does, and waits until that page has loaded.
  bool open_window(const std::string& label, const std::string& url);
  // `invoke` of window.__quarn in the window's page: "ok <json>" or "err <text>".
  std::string invoke(const std::string& label, const std::string& command, const std::string& args_json = "{}");

 private:
  shell::App* app_ = nullptr;
};

}  // namespace quarn::testing
