// Events between real windows of the shell: an event emitted in one window
// reaches the listeners of every window and native ones, emit_to reaches only
// its target, and the listeners of a closed or navigated page are dropped.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "shell/window/window_ref.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Must match the literal event name inside kListen and in the invoke strings below.
constexpr const char* kEvent = "skill:share-updated";

// Listens for kEvent in the page with the bridge's own calls; what arrives
// lands in window.got.
constexpr const char* kListen = R"(
  window.got = [];
  const id = window.__quarn.callback((e) => window.got.push(e));
  return await window.__quarn.invoke('plugin:event|listen', { event: 'skill:share-updated', handler: id });)";

// A failed evaluation yields its error as a JSON string, so a mismatch prints the error rather
// than throwing on parse.
json got(ShellHarness& shell, const std::string& label) {
  const ScriptOutcome outcome = shell.eval(label, "return window.got;");
  return outcome.ok ? json::parse(outcome.json) : json(outcome.error);
}

// What a page listener receives; id is 1 because each page's first listen returns 1, as asserted
// below.
json delivered(int id, int n) { return {{"event", kEvent}, {"id", id}, {"payload", {{"n", n}}}}; }

TEST(EventsBetweenWindows, EmitReachesEveryWindowAndEmitToOnlyItsTarget) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.open_window("notebook", "/notebook-standalone?projectId=7"));
    // Handler ids are counted per page, so both pages get 1.
    ASSERT_EQ(shell.eval("main", kListen).json, "1");
    ASSERT_EQ(shell.eval("notebook", kListen).json, "1");
    std::vector<std::string> native;
    shell.app().events().listen(kEvent, std::nullopt,
                                [&](std::string_view, std::string_view payload) { native.emplace_back(payload); });

    // An untargeted native listener hears emit_to as well, which is why native later holds both
    // n:1 and n:2.
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit", "{event: 'skill:share-updated', payload: {n: 1}}"),
              "ok null");
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit_to",
                           "{target: 'notebook', event: 'skill:share-updated', payload: {n: 2}}"),
              "ok null");
    // Delivery is asynchronous; the loop is spun, within the bound 10, until the notebook has both
    // events.
    ASSERT_TRUE(shell.spin_until([&] { return got(shell, "notebook").size() == 2; }, 10));
    EXPECT_EQ(got(shell, "notebook"), json::array({delivered(1, 1), delivered(1, 2)}));
    // Main got only n:1, since n:2 was aimed at the notebook.
    EXPECT_EQ(got(shell, "main"), json::array({delivered(1, 1)}));
    EXPECT_EQ(native, (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));

    // Native code emits to one window.
    shell.app().events().emit_to("main", kEvent, R"({"n":3})");
    ASSERT_TRUE(shell.spin_until([&] { return got(shell, "main").size() == 2; }, 10));
    EXPECT_EQ(got(shell, "main")[1], delivered(1, 3));
    // The notebook is unchanged: emit_to("main") did not reach it.
    EXPECT_EQ(got(shell, "notebook").size(), 2u);

    // Ill-formed arguments are refused with the command's and the key's names before anything is
    // emitted.
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit", "{event: 'no spaces'}"),
              "err invalid args `event` for command `emit`: \"no spaces\" is no event name: letters, digits, \"-\", "
              "\"/\", \":\" and \"_\"");
    EXPECT_EQ(shell.invoke("main", "plugin:event|listen", "{event: 'x'}"),
              "err invalid args `handler` for command `listen`: command listen missing required key handler");
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit_to", "{target: 5, event: 'x'}"),
              "err invalid args `target` for command `emit_to`: invalid type: integer `5`, expected a string");
  }));
}

TEST(EventsBetweenWindows, ListenersOfClosedAndNavigatedPagesAreDropped) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.open_window("notebook", "/notebook-standalone?projectId=7"));
    ASSERT_EQ(shell.eval("main", kListen).json, "1");
    ASSERT_EQ(shell.eval("notebook", kListen).json, "1");
    EXPECT_TRUE(shell.app().events().page_listens("notebook", kEvent));

    // Destroying the GTK window stands for a user closing it; the app forgets it asynchronously,
    // hence the wait.
    gtk_widget_destroy(GTK_WIDGET(shell.app().window("notebook")->gtk_window()));
    ASSERT_TRUE(shell.spin_until([&] { return shell.app().window("notebook") == nullptr; }, 10));
    EXPECT_FALSE(shell.app().events().page_listens("notebook", kEvent));
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit", "{event: 'skill:share-updated', payload: {n: 1}}"),
              "ok null");
    // Main still hears emits after the notebook is gone.
    ASSERT_TRUE(shell.spin_until([&] { return got(shell, "main").size() == 1; }, 10));

    // A new document starts without the old one's listeners.
    EXPECT_TRUE(shell.app().events().page_listens("main", kEvent));
    // Reloading starts a new document; its old listeners are dropped a little later, which is why
    // the next line waits.
    webkit_web_view_reload(shell.app().window("main")->web_view());
    ASSERT_TRUE(shell.spin_until([&] { return !shell.app().events().page_listens("main", kEvent); }, 10));
    ASSERT_TRUE(shell.wait_loaded("main"));
    // Emitting with no listener left still succeeds.
    EXPECT_EQ(shell.invoke("main", "plugin:event|emit", "{event: 'skill:share-updated', payload: {n: 2}}"),
              "ok null");
    // Unlistening an id the bus already dropped still reports success.
    EXPECT_EQ(shell.invoke("main", "plugin:event|unlisten", "{event: 'skill:share-updated', eventId: 1}"),
              "ok null");
  }));
}

}  // namespace
}  // namespace quarn::testing
