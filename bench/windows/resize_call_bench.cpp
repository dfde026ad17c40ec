// The UI's animated resize (220 ms, ease-out, keeping the centre; one set_size
// and one set_position per frame) run back and forth from the main window's
// page through the global API. The goal (p95 < 16 ms, one frame) is measured
// on the native side: from the call reaching its command to its answer going
// back to the page. Shown beside it: the page's whole round trip
// (performance.now, 1 ms resolution), which also holds the time WebKit spends
// re-rendering the page at each new size, and the same page's round trip of a
// call that leaves the window alone (app version).
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <map>
#include <memory>

#include "bench/windows/bench_stats.h"
#include "shell/bridge/command_bridge.h"
#include "tests/groups/animated_resize.h"
#include "tests/groups/shell_harness.h"

namespace {

using quarn::testing::ShellHarness;

constexpr const char* kAnimations = R"(
  const win = window.__QUARN__.window.getCurrentWindow();
  const times = [];
  const timed = async (call) => {
    const start = performance.now();
    await call();
    times.push(performance.now() - start);
  };
  // The window object with its two resize calls timed.
  const timedWindow = {
    scaleFactor: () => win.scaleFactor(),
    outerSize: () => win.outerSize(),
    outerPosition: () => win.outerPosition(),
    setSize: (size) => timed(() => win.setSize(size)),
    setPosition: (position) => timed(() => win.setPosition(position)),
  };
  const sizes = [{ width: 1200, height: 800 }, { width: 392, height: 520 }];
  for (let run = 0; run < ANIMATIONS; run++) await animatedResize(timedWindow, sizes[run % 2]);
  const floor = [];
  for (let i = 0; i < times.length; i++) {
    const start = performance.now();
    await window.__QUARN__.app.getVersion();
    floor.push(performance.now() - start);
  }
  return times.join(' ') + '|' + floor.join(' ');
)";

// Times each call of a group or plug-in from its arrival to its answer.
class TimedTarget final : public quarn::shell::Plugin {
 public:
  TimedTarget(quarn::shell::Plugin* target, std::vector<double>& times) : target_(target), times_(times) {}
  std::string_view name() const override { return target_->name(); }
  bool handle(std::string_view command, quarn::shell::CommandCall& call) override {
    const auto start = std::chrono::steady_clock::now();
    const bool known = target_->handle(command, call);
    if (command == "set_size" || command == "set_position") {
      times_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return known;
  }

 private:
  quarn::shell::Plugin* target_;
  std::vector<double>& times_;
};

std::vector<double> numbers(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (double value = 0; in >> value;) out.push_back(value);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int animations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::string outcome, failure;
  std::vector<double> native;
  std::map<std::string, std::unique_ptr<TimedTarget>, std::less<>> timed;
  ShellHarness::Options options;
  options.bridge = [&](quarn::shell::App& app) {
    using quarn::shell::CommandRouter;
    return quarn::shell::make_router_bridge(CommandRouter(
        app.command_handler(),
        [&](std::string_view name) -> quarn::shell::Plugin* {
          quarn::shell::Plugin* target = app.command_target(name);
          if (target == nullptr) return nullptr;
          auto& wrapper = timed[std::string(name)];
          if (!wrapper) wrapper = std::make_unique<TimedTarget>(target, native);
          return wrapper.get();
        },
        CommandRouter::check_with(app.context().runtime_authority.get())),
        [&app] { return quarn::shell::app_start_scripts(app); });
  };
  const auto ran = ShellHarness::run(std::move(options), [&](ShellHarness& harness) {
    if (!harness.wait_loaded("main")) {
      failure = "the main window did not load";
      return;
    }
    std::string script = std::string(quarn::testing::kAnimatedResizeScript) + kAnimations;
    script.replace(script.find("ANIMATIONS"), 10, std::to_string(animations));
    const auto result = harness.eval("main", script, 600);
    if (!result.ok) failure = result.error;
    outcome = result.text;
  });
  const auto bar = outcome.find('|');
  if (!ran.ok() || !failure.empty() || bar == std::string::npos) {
    std::fprintf(stderr, "resize_call_bench failed: %s\n", ran.ok() ? failure.c_str() : ran.error().c_str());
    return 1;
  }
  const std::vector<double> calls = numbers(outcome.substr(0, bar)), floor = numbers(outcome.substr(bar + 1));
  using quarn::bench::percentile;
  std::printf("set_size/set_position calls of %d animated resizes (%zu calls), in ms:\n", animations, calls.size());
  std::printf("  answered (call to answer, native) : p50 %6.2f  p95 %6.2f  max %6.2f (goal p95 < 16)\n",
              percentile(native, 0.5), percentile(native, 0.95), percentile(native, 1));
  std::printf("  page round trip, resize calls     : p50 %6.1f  p95 %6.1f  max %6.1f\n", percentile(calls, 0.5),
              percentile(calls, 0.95), percentile(calls, 1));
  std::printf("  page round trip, app version      : p50 %6.1f  p95 %6.1f  max %6.1f\n", percentile(floor, 0.5),
              percentile(floor, 0.95), percentile(floor, 1));
  return 0;
}
