// The window, webview, webviewWindow, dpi, app and path namespaces of the global
// API object in a real page, called the way the UI calls them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>


#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

namespace ws = shell::window_system;

// The global API object as the page finds it, named `api` for the scripts below.
std::string use_global_api() { return "window.api = window.__QUARN__; return Object.keys(api).sort().join(' ');"; }

// The sixteen namespaces of the global API object.
constexpr const char* kNamespaces =
    "app core dpi event fs image menu mocks path process shell tray updater webview webviewWindow window";

// Options with a window manager running. The tests that maximize, minimize, or watch focus and
// moves use these options; the others pass {}.
ShellHarness::Options with_window_manager() {
  ShellHarness::Options options;
  options.window_manager = true;
  return options;
}

TEST(GlobalApiInWindow, TheWindowButtonsAndTheSizeOfTheWindow) {
  // EXPECT_RUNS fails the test with the harness's reason if the shell could not run; the lambda
  // does the work inside the running shell.
  EXPECT_RUNS(ShellHarness::run(with_window_manager(), [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // use_global_api keeps the object as window.api in that page, so later scripts evaluated in
    // the same page can say `api`; the script returns the sorted keys.
    const ScriptOutcome installed = shell.eval("main", use_global_api());
    ASSERT_TRUE(installed.ok) << installed.error;
    EXPECT_EQ(installed.text, kNamespaces);

    const ScriptOutcome first = shell.eval("main", R"(
      const { getCurrentWindow } = api.window;
      const w = getCurrentWindow();
      const size = await w.outerSize();
      const scale = await w.scaleFactor();
      const logical = size.toLogical(scale);
      const position = await w.outerPosition();
      return [w.label, size.constructor.name, size.width, size.height, logical.unit, logical.width, position.x,
              position.y, await w.title(), await w.isMaximized(), Object.isFrozen(api.window),
              Object.isFrozen(api.dpi.LogicalSize.prototype)].join(' ');
    )");
    ASSERT_TRUE(first.ok) << first.error;
    // Scale 1 makes the logical width equal the physical 392. The outer position is 444,252, and
    // the last two values show that api.window and the LogicalSize prototype are frozen.
    EXPECT_EQ(first.text, "main PhysicalSize 392 520 logical 392 444 252 砚舟写作 false true true");

    // Title bar: toggle maximize, then isMaximized to redraw the button.
    ASSERT_TRUE(shell.eval("main", "await api.window.getCurrentWindow().toggleMaximize(); return 1;").ok);
    // Maximizing waits on the window manager, so the test polls isMaximized through the page until
    // it reports true or spin_until gives up.
    EXPECT_TRUE(shell.spin_until(
        [&] { return shell.eval("main", "return await api.window.getCurrentWindow().isMaximized();").json == "true"; },
        10));
    ASSERT_TRUE(shell.eval("main", "await api.window.getCurrentWindow().toggleMaximize(); return 1;").ok);
    EXPECT_TRUE(shell.spin_until(
        [&] { return shell.eval("main", "return await api.window.getCurrentWindow().isMaximized();").json == "false"; },
        10));
    ASSERT_TRUE(shell.eval("main", "await api.window.getCurrentWindow().minimize(); return 1;").ok);
    // Minimizing is checked through window_system on the native window, not through the page.
    EXPECT_TRUE(shell.spin_until([&] { return ws::state(*shell.app().window("main"), ws::State::minimized); }, 10));
    // Restores the window before the size and position steps below.
    ASSERT_TRUE(shell.eval("main", "await api.window.getCurrentWindow().unminimize(); return 1;").ok);

    // The minimum 380x460 is below the requested 460x600, so setSize is allowed. A PhysicalSize of
    // 0 by 10 is then refused, and the script returns the caught message.
    const ScriptOutcome sized = shell.eval("main", R"(
      const { LogicalSize, PhysicalSize, LogicalPosition } = api.dpi;
      const w = api.window.getCurrentWindow();
      await w.setMinSize(new LogicalSize(380, 460));
      await w.setSize(new LogicalSize(460, 600));
      await w.setPosition(new LogicalPosition(100, 50));
      let refused = '';
      try { await w.setSize(new PhysicalSize(0, 10)); } catch (e) { refused = e; }
      return refused;
    )");
    ASSERT_TRUE(sized.ok) << sized.error;
    // The zero width is refused as an argument error that names `size` and the set_size command.
    EXPECT_EQ(sized.text, "invalid args `size` for command `set_size`: a window cannot be 0 by 10 pixels");
    auto main = shell.app().window("main");
    // At scale 1, a logical 460x600 arrives as 460x600 physical pixels and the position as 100,50.
    EXPECT_TRUE(shell.spin_until([&] { return ws::outer_size(*main) == shell::PhysicalSize{460, 600}; }, 5));
    EXPECT_TRUE(shell.spin_until([&] { return ws::outer_position(*main) == shell::PhysicalPosition{100, 50}; }, 5));

    // Close: nobody listens for the request, so the window goes.
    (void)shell.eval("main", "api.window.getCurrentWindow().close(); return 1;");
    // With no close-requested listener, close destroys the window. Main was the only window, so
    // the window list empties.
    EXPECT_TRUE(shell.spin_until([&] { return shell.app().windows().empty(); }, 10));
  }));
}

// Runs without a window manager. Main opens a notebook window, then the test checks duplicate
// labels, lookups, permissions, the path namespace and the app namespace.
TEST(GlobalApiInWindow, StandaloneWindowsPathAndApp) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", use_global_api()).ok);
    const ScriptOutcome opened = shell.eval("main", R"(
      const { WebviewWindow } = api.webviewWindow;
      const options = { url: '/notebook-standalone?projectId=7', title: '笔记本', width: 900, height: 700,
                        center: true, decorations: false, transparent: true };
      const notebook = new WebviewWindow('notebook', options);
      await notebook.ready;
      let again = '';
      try { await new WebviewWindow('notebook', options).ready; } catch (e) { again = e; }
      const found = await WebviewWindow.getByLabel('notebook');
      const all = (await api.window.getAllWindows()).map((w) => w.label).join(',');
      const views = (await api.webview.getAllWebviews()).map((v) => v.label + '@' + v.window.label).join(',');
      return [again, found.label, all, views, (await found.webviewSize()).width,
              await WebviewWindow.getByLabel('nowhere')].join(' | ');
    )");
    ASSERT_TRUE(opened.ok) << opened.error;
    // The fields, joined by " | ", are: the duplicate-label error, the found label, all window
    // labels, each webview with its window, the width 900 taken from the options, and
    // getByLabel('nowhere'), which is null and joins as empty text.
    EXPECT_EQ(opened.text,
              "a window labelled \"notebook\" already exists | notebook | main,notebook | main@main,notebook@notebook | "
              "900 | ");
    // The notebook's page must finish loading before scripts can be evaluated in it.
    ASSERT_TRUE(shell.wait_loaded("notebook"));
    // The standalone window's page finds the whole object too.
    EXPECT_EQ(shell.eval("notebook", use_global_api()).text, kNamespaces);
    EXPECT_EQ(shell.eval("notebook", "return location.pathname + location.search;").text,
              "/notebook-standalone?projectId=7");
    // The notebook page is denied create_webview_window by the ACL, while main was allowed it
    // above.
    const ScriptOutcome refused = shell.eval("notebook", R"(
      try { await new api.webviewWindow.WebviewWindow('other', {}).ready; return 'opened'; } catch (e) { return e; }
    )");
    EXPECT_EQ(refused.text, "Command plugin:webview|create_webview_window not allowed by ACL");

    const ScriptOutcome paths = shell.eval("main", R"(
      const { BaseFolder, appDataFolder, resolveDirectory, join, basename, extname, dirname, isAbsolute } = api.path;
      const data = await appDataFolder();
      return [data === await resolveDirectory(BaseFolder.AppData), data.endsWith('/com.quarn.app'),
              await join(data, 'originals', 'a.txt'), await basename('/x/y.md', '.md'), await extname('y.md'),
              await dirname('/x/y.md'), await isAbsolute('x'), typeof api.path.videoFolder,
              await api.app.getVersion(), await api.app.getName(), await api.app.getIdentifier(),
              await api.app.getBundleType()].join(' ');
    )");
    ASSERT_TRUE(paths.ok) << paths.error;
    // The AppData folder is $XDG_DATA_HOME followed by the identifier, or empty when the variable
    // is unset. getBundleType gives null, which join turns into empty text, hence the trailing
    // space.
    EXPECT_EQ(paths.text, "true true " + std::string(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "") +
                              "/com.quarn.app/originals/a.txt y .md /x false function 1.0.18 砚舟写作 com.quarn.app ");
    // The page's ACL refuses default_window_icon, while call_group in app_group_test answers it
    // because that helper skips the permission check.
    const ScriptOutcome icon = shell.eval("main", "try { await api.app.defaultWindowIcon(); return 'got'; } catch (e) { return e; }");
    EXPECT_EQ(icon.text, "Command plugin:app|default_window_icon not allowed by ACL");
  }));
}

// What the page saw, as the text its `window.seen` list joins to.
std::string seen(ShellHarness& shell, const std::string& label) {
  // Reads the page's window.seen list, joined with " | ".
  return shell.eval(label, "return window.seen.join(' | ');").text;
}

// Polls until the page's seen text contains part, so events that arrive after the call still
// count.
bool sees(ShellHarness& shell, const std::string& label, const std::string& part) {
  return shell.spin_until([&] { return seen(shell, label).find(part) != std::string::npos; }, 10);
}

TEST(GlobalApiInWindow, WindowEventsReachTheListeningPages) {
  EXPECT_RUNS(ShellHarness::run(with_window_manager(), [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", use_global_api()).ok);
    // Waits for main to have focus first, so the focus events below are changes from a known
    // state.
    ASSERT_TRUE(shell.spin_until([&] { return ws::state(*shell.app().window("main"), ws::State::focused); }, 10));
    // The listeners are registered before setSize and setPosition, so the resize and move those
    // calls cause are recorded.
    const ScriptOutcome listening = shell.eval("main", R"(
      window.seen = [];
      const w = api.window.getCurrentWindow();
      await w.onResized((e) => seen.push('resized ' + e.payload.width + 'x' + e.payload.height));
      await w.onMoved((e) => seen.push('moved ' + e.payload.x + ',' + e.payload.y));
      await w.onFocusChanged((e) => seen.push('focus ' + e.payload));
      await w.onThemeChanged((e) => seen.push('theme ' + e.payload));
      await w.setSize(new api.dpi.LogicalSize(500, 600));
      await w.setPosition(new api.dpi.LogicalPosition(100, 60));
      return 1;
    )");
    ASSERT_TRUE(listening.ok) << listening.error;
    EXPECT_TRUE(sees(shell, "main", "resized 500x600")) << seen(shell, "main");
    EXPECT_TRUE(sees(shell, "main", "moved 100,60")) << seen(shell, "main");

    // Switching GTK's dark-theme preference in this process is what makes main's theme listener
    // fire with "dark".
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
    EXPECT_TRUE(sees(shell, "main", "theme dark")) << seen(shell, "main");

    // Another window takes the focus, and main gets it back.
    ASSERT_EQ(shell.invoke("main", "plugin:webview|create_webview_window",
                           "{options: {label: 'notebook', url: '/notebook-standalone?projectId=7'}}"),
              "ok null");
    // Opening the notebook takes the focus from main.
    EXPECT_TRUE(sees(shell, "main", "focus false")) << seen(shell, "main");
    // setFocus brings the focus back to main, and the listener records "focus true".
    ASSERT_TRUE(shell.eval("main", "await api.window.getCurrentWindow().setFocus(); return 1;").ok);
    EXPECT_TRUE(sees(shell, "main", "focus true")) << seen(shell, "main");
  }));
}

// The floating skill window decides on its own close: it tells main and then
// destroys itself. A page that lets the request pass is closed after its
// handler; the desktop's close button asks the same way.
TEST(GlobalApiInWindow, APageThatListensDecidesOnItsWindowsClose) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", use_global_api()).ok);
    // Opens both windows from main, waits for each page to load, and installs `api` in each.
    for (const char* label : {"skill-floating", "notebook"}) {
      ASSERT_EQ(shell.invoke("main", "plugin:webview|create_webview_window",
                             std::string("{options: {label: '") + label + "', url: '/" + label + "-standalone'}}"),
                "ok null");
      ASSERT_TRUE(shell.wait_loaded(label));
      ASSERT_TRUE(shell.eval(label, use_global_api()).ok);
    }
    // The skill-floating handler stops the default close, tells main through an event, and then
    // destroys its own window.
    ASSERT_TRUE(shell.eval("skill-floating", R"(
      const w = api.window.getCurrentWindow();
      await w.onCloseRequested(async (e) => {
        e.preventDefault();
        await w.emit('skill:floating-closed', { by: 'request' });
        await w.destroy();
      });
      return 1;)").ok);
    // The notebook handler does not call preventDefault, so the window is closed after the handler
    // emits.
    ASSERT_TRUE(shell.eval("notebook", R"(
      const w = api.window.getCurrentWindow();
      await w.onCloseRequested(() => w.emit('notebook:closing', null));
      return 1;)").ok);
    // Main listens for both custom events and for each other window's destroyed event, then asks
    // skill-floating to close.
    const ScriptOutcome watching = shell.eval("main", R"(
      window.seen = [];
      const main = api.window.getCurrentWindow();
      await main.listen('skill:floating-closed', (e) => seen.push('floating closed by ' + e.payload.by));
      await main.listen('notebook:closing', () => seen.push('notebook closing'));
      for (const label of ['skill-floating', 'notebook']) {
        const other = await api.webviewWindow.WebviewWindow.getByLabel(label);
        await other.listen(api.window.events.destroyed, () => seen.push(label + ' destroyed'));
      }
      await new api.window.Window('skill-floating').close();
      return 1;
    )");
    ASSERT_TRUE(watching.ok) << watching.error;
    EXPECT_TRUE(sees(shell, "main", "skill-floating destroyed")) << seen(shell, "main");
    // The exact order shows that the handler's emit reached main before the window was destroyed.
    EXPECT_EQ(seen(shell, "main"), "floating closed by request | skill-floating destroyed");

    // The desktop's close button on the notebook.
    gtk_window_close(shell.app().window("notebook")->gtk_window());
    // gtk_window_close goes through the same close request, so the notebook's handler emits
    // "notebook closing" before the window is destroyed.
    EXPECT_TRUE(sees(shell, "main", "notebook destroyed")) << seen(shell, "main");
    EXPECT_EQ(seen(shell, "main"),
              "floating closed by request | skill-floating destroyed | notebook closing | notebook destroyed");
    EXPECT_EQ(shell.invoke("main", "plugin:window|get_all_windows"), R"(ok ["main"])");

    // A handler that fails before it decides does not leave a window nobody can close.
    ASSERT_EQ(shell.invoke("main", "plugin:webview|create_webview_window",
                           "{options: {label: 'skill-share', url: '/skill-share-standalone'}}"),
              "ok null");
    ASSERT_TRUE(shell.wait_loaded("skill-share"));
    // This page never ran use_global_api, so it reaches the object as window.__QUARN__.
    ASSERT_TRUE(shell.eval("skill-share", R"(
      const w = window.__QUARN__.window.getCurrentWindow();
      await w.onCloseRequested(() => { throw new Error('broken handler'); });
      return 1;)").ok);
    // The close call still succeeds, and the window goes even though its handler threw before
    // deciding.
    EXPECT_EQ(shell.invoke("main", "plugin:window|close", "{label: 'skill-share'}"), "ok null");
    EXPECT_TRUE(shell.spin_until([&] { return shell.app().window("skill-share") == nullptr; }, 10));
  }));
}

}  // namespace
}  // namespace quarn::testing
