// Window state that a window manager carries out (openbox on a private display),
// the UI's animated resize, dragging a frameless window, and calls on windows
// that close meanwhile.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "tests/groups/fake_pointer.h"
#include "tests/groups/animated_resize.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

namespace ws = shell::window_system;
using shell::PhysicalPosition;
using shell::PhysicalSize;

// Builds harness options that start a window manager on the test display; the tests for maximize,
// minimize, focus and dragging use it, while the others run with default options.
ShellHarness::Options with_window_manager() {
  ShellHarness::Options options;
  options.window_manager = true;
  return options;
}

// Polls a query of the page until it answers `expected` (window managers act later).
bool page_answers(ShellHarness& shell, const std::string& label, const std::string& command,
                  const std::string& expected) {
  // Re-asks the page on each turn of the event loop until the answer matches exactly or the limit
  // of 10 runs out, so a state change the window manager applies later still passes.
  return shell.spin_until([&] { return shell.invoke(label, command) == expected; }, 10);
}

TEST(WindowStateInWindow, TheTitleBarButtonsMinimizeMaximizeAndClose) {
  EXPECT_RUNS(ShellHarness::run(with_window_manager(), [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // Focus is polled before the state calls below, since the window manager grants it only some
    // time after the page loads.
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_focused", "ok true"));

    // The call itself returns at once with "ok null"; the maximized state and size are checked
    // separately by polling, because the window manager carries them out afterwards.
    EXPECT_EQ(shell.invoke("main", "plugin:window|toggle_maximize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_maximized", "ok true"));
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|outer_size", R"(ok {"width":1280,"height":1024})"));
    EXPECT_EQ(shell.invoke("main", "plugin:window|toggle_maximize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_maximized", "ok false"));
    // After unmaximizing, the window must return to exactly its earlier outer size of 392x520, not
    // only leave the maximized state.
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|outer_size", R"(ok {"width":392,"height":520})"));
    // The internal toggle is driven through the same on and off cycle as the public one, and must
    // reach the same states.
    EXPECT_EQ(shell.invoke("main", "plugin:window|internal_toggle_maximize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_maximized", "ok true"));
    EXPECT_EQ(shell.invoke("main", "plugin:window|internal_toggle_maximize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_maximized", "ok false"));

    EXPECT_EQ(shell.invoke("main", "plugin:window|minimize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_minimized", "ok true"));
    EXPECT_EQ(shell.invoke("main", "plugin:window|unminimize"), "ok null");
    EXPECT_TRUE(page_answers(shell, "main", "plugin:window|is_minimized", "ok false"));

    EXPECT_EQ(shell.invoke("main", "plugin:window|set_always_on_top", "{alwaysOnTop: true}"), "ok null");
    // Always-on-top is read with a single invoke, not by polling, so the answer must already be
    // true right after the setter returns.
    EXPECT_EQ(shell.invoke("main", "plugin:window|is_always_on_top"), "ok true");

    // Nobody listens for the close request: the window closes, the program with it.
    (void)shell.eval("main", "window.__quarn.invoke('plugin:window|close'); return 1;");
    // The close is started from page script without waiting for it, since the window that would
    // answer goes away; success is then judged only by the application's window list becoming
    // empty.
    EXPECT_TRUE(shell.spin_until([&] { return shell.app().windows().empty(); }, 10));
  }));
}


TEST(WindowStateInWindow, TheAnimatedResizeEndsAtTheTargetSizeAroundTheSameCentre) {
  // Runs without a window manager, so the window's position and size are only what the shell
  // itself sets.
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    auto main = shell.app().window("main");
    // Position and size before the resize fix the old centre that the new geometry is measured
    // against.
    const PhysicalPosition position = ws::outer_position(*main);
    const PhysicalSize size = ws::outer_size(*main);
    const ScriptOutcome resized = shell.eval(
        "main", std::string(kAnimatedResizeScript) +
                    "return await animatedResize(window.__QUARN__.window.getCurrentWindow(), { width: 1200, height: 800 });");
    ASSERT_TRUE(resized.ok) << resized.error;
    // The script returns how many frames the animation took; more than 3 shows the size changed in
    // steps rather than in one jump.
    EXPECT_GT(std::stoi(resized.json), 3) << "frames";
    // The final size may land after the script returns, so it is polled before the exact check
    // below.
    EXPECT_TRUE(shell.spin_until([&] { return ws::outer_size(*main) == PhysicalSize{1200, 800}; }, 5));
    EXPECT_EQ(ws::outer_size(*main), (PhysicalSize{1200, 800}));
    const PhysicalPosition after = ws::outer_position(*main);
    // 600 and 400 are half of the 1200x800 target, so each side compares new and old centres; the
    // tolerance of 1 absorbs halving an odd width. Example: old x 100 with width 392 gives centre
    // 296, so the new x must be -304, give or take 1.
    EXPECT_NEAR(after.x + 600, position.x + size.width / 2, 1);
    EXPECT_NEAR(after.y + 400, position.y + size.height / 2, 1);
    // The page's own view of its inner size must agree with the target as well.
    EXPECT_EQ(shell.invoke("main", "plugin:window|inner_size"), R"(ok {"width":1200,"height":800})");
  }));
}

// A press on the page's own title bar starts a move that follows the pointer.
TEST(WindowStateInWindow, StartDraggingMovesTheWindowWithThePointer) {
  EXPECT_RUNS(ShellHarness::run(with_window_manager(), [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    auto main = shell.app().window("main");
    // The window must hold focus before the fake press, or the press may not reach the page.
    ASSERT_TRUE(shell.spin_until([&] { return ws::state(*main, ws::State::focused); }, 10));
    // The handler sets dragAnswer to 'ok' when start_dragging resolves, or to the error text when
    // it rejects; 'none' means no answer has come yet.
    ASSERT_TRUE(shell.eval("main", R"(
      window.dragAnswer = 'none';
      document.addEventListener('mousedown', () => {
        window.__quarn.invoke('plugin:window|start_dragging').then(() => { window.dragAnswer = 'ok'; },
                                                                     (e) => { window.dragAnswer = String(e); });
      });
      return 1;)").ok);
    const PhysicalPosition before = ws::outer_position(*main);

    FakePointer mouse;
    ASSERT_TRUE(mouse.connected());
    // Each move is followed by 0.03 of event pumping, using a predicate that never holds, so the
    // shell sees every pointer step in turn.
    auto pointer_to = [&](std::int64_t x, std::int64_t y) {
      mouse.move_to(x, y);
      shell.spin_until([] { return false; }, 0.03);
    };
    // The press lands 100 right and 20 down from the window's top-left corner, which places it on
    // the page.
    pointer_to(before.x + 100, before.y + 20);
    mouse.press(1);
    // Waits only until any answer arrives; the next line then requires that answer to be 'ok'.
    EXPECT_TRUE(shell.spin_until([&] { return shell.eval("main", "return window.dragAnswer;").json != "\"none\""; }, 10));
    EXPECT_EQ(shell.eval("main", "return window.dragAnswer;").json, "\"ok\"");
    // Ten steps of 12 by 8 move the pointer 120 by 80 in total, which is the offset the window is
    // expected to end at.
    for (int step = 1; step <= 10; ++step) pointer_to(before.x + 100 + step * 12, before.y + 20 + step * 8);
    mouse.release(1);

    // On a timeout, the position the window actually reached is printed.
    EXPECT_TRUE(shell.spin_until([&] { return ws::outer_position(*main) == PhysicalPosition{before.x + 120, before.y + 80}; }, 5))
        << ws::outer_position(*main).x << "," << ws::outer_position(*main).y;
    // The press was used up: a later call without a new one has nothing to drag with.
    EXPECT_EQ(shell.invoke("main", "plugin:window|start_dragging"),
              "err start_dragging needs a mouse button held down on the window");
  }));
}

TEST(WindowStateInWindow, CallsOnAWindowThatClosesMeanwhileAreAllAnswered) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // Opens a second window from main and waits until its page has loaded, so that it can start
    // calls of its own.
    ASSERT_EQ(shell.invoke("main", "plugin:webview|create_webview_window",
                           "{options: {label: 'skill-floating', url: '/skill-floating-standalone?projectId=7'}}"),
              "ok null");
    ASSERT_TRUE(shell.wait_loaded("skill-floating"));
    // The floating window starts calls of its own and is closed from main before they return.
    ASSERT_TRUE(shell.eval("skill-floating", R"(
      for (let i = 0; i < 20; i++) window.__quarn.invoke('plugin:window|outer_size');
      return 1;)").ok);
    // close is issued first and the other three calls follow in the same tick; allSettled waits
    // for every call, so one rejection cannot cut the list short. The eval is given a limit of 10.
    const ScriptOutcome settled = shell.eval("main", R"(
      const invoke = window.__quarn.invoke;
      const calls = [
        invoke('plugin:window|close', { label: 'skill-floating' }),
        invoke('plugin:window|title', { label: 'skill-floating' }),
        invoke('plugin:window|set_size', { label: 'skill-floating', size: { width: 500, height: 400 } }),
        invoke('plugin:window|is_maximized', { label: 'skill-floating' }),
      ];
      const results = await Promise.allSettled(calls);
      return results.map((r) => r.status === 'fulfilled' ? 'ok ' + JSON.stringify(r.value) : 'err ' + r.reason);
    )", 10);
    ASSERT_TRUE(settled.ok) << settled.error;
    // Only the close succeeds; each later call gets a clear no-window error instead of hanging or
    // crashing.
    EXPECT_EQ(settled.json, R"(["ok null","err there is no window labelled \"skill-floating\"",)"
                            R"("err there is no window labelled \"skill-floating\"",)"
                            R"("err there is no window labelled \"skill-floating\""])");
    // After the close, only main is left in the shell's window list.
    EXPECT_EQ(shell.invoke("main", "plugin:window|get_all_windows"), R"(ok ["main"])");
  }));
}

}  // namespace
}  // namespace quarn::testing
