// An application event emitted in one window until a listener in another
// window runs, against the bare script-message round trip, measured in the
// same run: "main" and "notebook" play ping-pong through the global API (main
// emits, notebook's listener emits back, main's listener runs), two events a
// turn; the baseline is main's page posting to a bare message handler with a
// reply. Rounds interleave both; medians. Goal: an event <= 2x the round trip.
//   scripts/in-sandbox.sh <build>/bench/events/event_bench [rounds]
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/window/window_ref.h"
#include "tests/groups/shell_harness.h"

namespace {

using quarn::testing::ShellHarness;
using Clock = std::chrono::steady_clock;

constexpr int kTurns = 500;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall time of `body` run in the page, in microseconds.
double timed(ShellHarness& shell, const std::string& label, const std::string& body) {
  const auto start = Clock::now();
  const auto outcome = shell.eval(label, body, 120);
  if (!outcome.ok) std::fprintf(stderr, "page failed: %s\n", outcome.error.c_str());
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const auto ran = ShellHarness::run({}, [&](ShellHarness& shell) {
    if (!shell.wait_loaded("main")) return;
    if (!shell.open_window("notebook", "/notebook-standalone?projectId=7")) return;

    WebKitUserContentManager* manager =
        webkit_web_view_get_user_content_manager(shell.app().window("main")->web_view());
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bare",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer) -> gboolean {
                       JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "ok");
                       webkit_script_message_reply_return_value(reply, answer);
                       g_object_unref(answer);
                       return TRUE;
                     }),
                     nullptr);
    shell.eval("notebook",
               "const { event } = window.__QUARN__;"
               "await event.listen('bench:ping', () => event.emit('bench:pong')); return 1;");
    shell.eval("main",
               "const { event } = window.__QUARN__;"
               "await event.listen('bench:pong', () => window.pong()); return 1;");

    const std::string n = std::to_string(kTurns);
    const std::string bare = "const h = window.webkit.messageHandlers.bare;"
                             "for (let i = 0; i < " + n + "; i++) await h.postMessage('p'); return 1;";
    const std::string ping_pong = "const { event } = window.__QUARN__;"
                                  "for (let i = 0; i < " + n + "; i++) {"
                                  "  const pong = new Promise((resolve) => { window.pong = resolve; });"
                                  "  event.emit('bench:ping');"
                                  "  await pong;"
                                  "}"
                                  "return 1;";
    std::vector<double> empty, bare_runs, event_runs;
    for (int i = 0; i < 11; ++i) empty.push_back(timed(shell, "main", "return 1;"));
    timed(shell, "main", ping_pong);  // warm-up
    for (int r = 0; r < rounds; ++r) {
      bare_runs.push_back(timed(shell, "main", bare));
      event_runs.push_back(timed(shell, "main", ping_pong));
    }
    const double base = median(empty);
    const double round_trip = (median(bare_runs) - base) / kTurns;
    const double event = (median(event_runs) - base) / (2.0 * kTurns);
    std::printf("event from one window to a listener in another (medians of %d interleaved rounds, %d turns):\n",
                rounds, kTurns);
    std::printf("  %-52s %8.1f us\n", "bare: script message with reply, round trip", round_trip);
    std::printf("  %-52s %8.1f us  ratio %.2fx (goal <= 2.00x)\n", "event: emit in main to listener in notebook", event,
                event / round_trip);
  });
  if (!ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}
