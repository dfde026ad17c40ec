// Opening a standalone window until its page has loaded: the shell's
// create_webview_window (the main window's call, checked, routed and opened
// with its bridge, icon and start scripts) against a bare second WebKitGTK
// window in the same process loading the same page from the same web context.
// Alternating runs; prints the medians and their ratio (goal: <= 1.15).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/windows/bench_stats.h"
#include "shell/window/window_ref.h"
#include "shell/ipc/call_arguments.h"
#include "shell/bridge/command_router.h"
#include "tests/groups/shell_harness.h"

namespace {

using quarn::testing::ShellHarness;
using Clock = std::chrono::steady_clock;
namespace shell = quarn::shell;

constexpr const char* kRoute = "/notebook-standalone?projectId=7";

// A reply sink that keeps the one answer: whether it came, whether it was ok, and its payload
// text.
class Answer final : public shell::Reply::Sink {
 public:
  void deliver(shell::Answer answer) override {
    answered = true;
    ok = answer.ok();
    text = std::move(answer.payload);
  }
  bool answered = false;
  bool ok = false;
  std::string text;
};

// Sets a flag on WEBKIT_LOAD_FINISHED and runs the harness loop until the flag is set or the limit
// of 60 passes. The handler is disconnected before returning because it holds a pointer to the
// local flag.
bool wait_for_load(ShellHarness& harness, WebKitWebView* view) {
  bool loaded = false;
  const gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                     }),
                                     &loaded);
  const bool done = harness.spin_until([&] { return loaded; }, 60);
  g_signal_handler_disconnect(view, id);
  return done;
}

// Milliseconds from the main window's call to the finished load; negative on failure.
double open_standalone(ShellHarness& harness, const shell::CommandRouter& router) {
  // Shared because the Reply handed to the router holds it too.
  auto answer = std::make_shared<Answer>();
  auto arguments = shell::parse_call_arguments(
      "create_webview_window",
      std::string(R"({"options":{"label":"notebook","url":")") + kRoute +
          R"(","width":900,"height":700,"center":true,"decorations":false,"transparent":true}})");
  // The clock starts before routing, so argument handling, the permission check and the window's
  // creation all count.
  const auto start = Clock::now();
  // The call is made as if from the main window, like the page's own call.
  router.route(shell::CommandCall{"plugin:webview|create_webview_window", std::move(*arguments),
                                  harness.app().window("main"), shell::Reply(answer)});
  auto notebook = harness.app().window("notebook");
  // answer->ok is read as soon as route returns, so a run counts as failed unless the answer has
  // been delivered by then. The window is found by the label given in the options.
  if (!answer->ok || !notebook || !wait_for_load(harness, notebook->web_view())) {
    std::fprintf(stderr, "the standalone window did not open: %s\n", answer->text.c_str());
    return -1;
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // The window is destroyed after the time is taken. Waiting until the app drops "notebook" keeps
  // the next open, which uses the same label, from finding the old window.
  gtk_widget_destroy(GTK_WIDGET(notebook->gtk_window()));
  harness.spin_until([&] { return harness.app().window("notebook") == nullptr; }, 10);
  return ms;
}

// Uses the same size and the same route as the shell's options, in the main window's web context,
// so what differs is the shell's own path of opening.
double open_bare(ShellHarness& harness, WebKitWebContext* context) {
  const auto start = Clock::now();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, (std::string("quarn://app") + kRoute).c_str());
  gtk_widget_show_all(window);
  const bool loaded = wait_for_load(harness, view);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  gtk_widget_destroy(window);
  // The always-false predicate just turns the loop briefly, letting the destroyed window's
  // teardown run before the next open.
  harness.spin_until([] { return false; }, 0.05);
  return loaded ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::vector<double> shell_times, bare_times;
  bool failed = false;
  const auto ran = ShellHarness::run({}, [&](ShellHarness& harness) {
    if (!harness.wait_loaded("main")) {
      failed = true;
      return;
    }
    shell::App& app = harness.app();
    // The router has no command handler, only plug-in targets, and it uses the same
    // runtime-authority check as the app's calls, so create_webview_window passes through that
    // check on every run.
    const shell::CommandRouter router(
        nullptr, [&app](std::string_view name) { return app.command_target(name); },
        shell::CommandRouter::check_with(app.context().runtime_authority.get()));
    // The bare windows share the main window's web context, and with it the context's quarn
    // scheme.
    WebKitWebContext* context = webkit_web_view_get_context(app.window("main")->web_view());
    // One unmeasured open of each warms caches and web processes for both alike.
    failed = open_standalone(harness, router) < 0 || open_bare(harness, context) < 0;
    for (int i = 0; i < runs && !failed; ++i) {
      // Alternate which goes first, so neither always follows the other's teardown.
      const bool shell_first = i % 2 == 0;
      // On even runs the shell opens first and on odd runs the bare window does; a and b are
      // mapped back to their series on the next line.
      const double a = shell_first ? open_standalone(harness, router) : open_bare(harness, context);
      const double b = shell_first ? open_bare(harness, context) : open_standalone(harness, router);
      const double shell_ms = shell_first ? a : b, bare_ms = shell_first ? b : a;
      // A failed run is still pushed, but the loop stops and main exits with 1 before any median
      // is printed.
      failed = shell_ms < 0 || bare_ms < 0;
      shell_times.push_back(shell_ms);
      bare_times.push_back(bare_ms);
    }
  });
  if (!ran.ok() || failed) {
    std::fprintf(stderr, "window_open_bench failed%s%s\n", ran.ok() ? "" : ": ", ran.ok() ? "" : ran.error().c_str());
    return 1;
  }
  // For example, 110 ms against 100 ms gives a ratio of 1.10, which meets the goal; anything above
  // 1.15 misses it.
  const double shell_median = quarn::bench::median(shell_times), bare_median = quarn::bench::median(bare_times);
  std::printf("opening a window until its page has loaded, %d runs each, medians:\n", runs);
  std::printf("  bare second WebKitGTK window : %7.1f ms\n", bare_median);
  std::printf("  create_webview_window        : %7.1f ms\n", shell_median);
  std::printf("  ratio                        : %7.3f (goal <= 1.15)\n", shell_median / bare_median);
  return 0;
}
