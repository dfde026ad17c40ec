// The window and webview groups in the real shell: the program's main window
// and the windows its page opens, driven from their pages as the UI drives them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/resource.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

namespace ws = shell::window_system;

// Centered on the 1280x1024 screen, a 900x700 window sits at ((1280-900)/2, (1024-700)/2) = (190,
// 162).
constexpr const char* kNotebookOptions =
    R"({options: {label: 'notebook', url: '/notebook-standalone?projectId=7', title: '笔记本', width: 900,
        height: 700, minWidth: 600, minHeight: 400, center: true, decorations: false, transparent: true}})";

TEST(WindowGroupInWindow, AnswersWhatTheMainWindowIs) {
  // Default options: no window manager and the shell's own command bridge.
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    // An ASSERT inside the body returns only from the lambda; the harness then closes the windows.
    ASSERT_TRUE(shell.wait_loaded("main"));
    struct Case {
      const char* command;
      const char* args;
      const char* answer;
    };
    // The main window is 392x520. Its outer and inner sizes are equal because it is undecorated,
    // and (444, 252) is that size centered: (1280-392)/2 and (1024-520)/2. A point at x 5000 lies
    // past the 1280-pixel-wide screen, so no monitor is found.
    const Case cases[] = {
        {"plugin:window|get_all_windows", "{}", R"(ok ["main"])"},
        {"plugin:window|title", "{}", R"(ok "砚舟写作")"},
        {"plugin:window|outer_size", "{}", R"(ok {"width":392,"height":520})"},
        {"plugin:window|inner_size", "{label: 'main'}", R"(ok {"width":392,"height":520})"},
        {"plugin:window|outer_position", "{}", R"(ok {"x":444,"y":252})"},
        {"plugin:window|scale_factor", "{}", "ok 1"},
        {"plugin:window|is_decorated", "{}", "ok false"},
        {"plugin:window|is_resizable", "{}", "ok true"},
        {"plugin:window|is_maximizable", "{}", "ok true"},
        {"plugin:window|is_closable", "{}", "ok true"},
        {"plugin:window|is_visible", "{}", "ok true"},
        {"plugin:window|is_always_on_top", "{}", "ok false"},
        {"plugin:window|is_fullscreen", "{}", "ok false"},
        {"plugin:window|theme", "{}", R"(ok "light")"},
        {"plugin:window|primary_monitor", "{}",
         R"(ok {"name":"screen","position":{"x":0,"y":0},"size":{"width":1280,"height":1024},)"
         R"("workArea":{"position":{"x":0,"y":0},"size":{"width":1280,"height":1024}},"scaleFactor":1})"},
        {"plugin:window|monitor_from_point", "{point: {x: 5000, y: 10, unit: 'physical'}}", "ok null"},
        {"plugin:webview|get_all_webviews", "{}", R"(ok [{"label":"main","windowLabel":"main"}])"},
        {"plugin:webview|webview_size", "{}", R"(ok {"width":392,"height":520})"},
        {"plugin:webview|webview_position", "{}", R"(ok {"x":0,"y":0})"},
        // Without developer extras in this build the inspector stays shut.
        {"plugin:webview|internal_toggle_devtools", "{}", "ok null"},
    };
    // Answers are compared as exact text, key order of the JSON included.
    for (const auto& c : cases) EXPECT_EQ(shell.invoke("main", c.command, c.args), c.answer) << c.command;
    // The display has one screen, so the current, primary and available monitors all describe it.
    EXPECT_EQ(shell.invoke("main", "plugin:window|current_monitor"), shell.invoke("main", "plugin:window|primary_monitor"));
    EXPECT_EQ(shell.invoke("main", "plugin:window|available_monitors"),
              "ok [" + shell.invoke("main", "plugin:window|primary_monitor").substr(3) + "]");
  }));
}

// On a display that GTK scales by 2, logical sizes and positions double.
TEST(WindowGroupInWindow, LogicalAndPhysicalPixelsFollowTheScaleFactor) {
  // Set before run so GTK reads it when it starts. It stays set in the process after this test.
  setenv("GDK_SCALE", "2", 1);
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    auto main = shell.app().window("main");
    EXPECT_EQ(shell.invoke("main", "plugin:window|scale_factor"), "ok 2");
    // The 392x520 logical window is 784x1040 device pixels at scale 2.
    EXPECT_EQ(shell.invoke("main", "plugin:window|outer_size"), R"(ok {"width":784,"height":1040})");
    // Clears the minimum size so that the smaller sizes below are allowed.
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_min_size", "{size: null}"), "ok null");
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_size", "{size: {width: 300, height: 200}}"), "ok null");
    // 300x200 logical at scale 2 is 600x400 device pixels. The change may reach the window later,
    // so the loop spins for up to 5 seconds.
    EXPECT_TRUE(shell.spin_until([&] { return ws::inner_size(*main) == shell::PhysicalSize{600, 400}; }, 5));
    // With unit "physical" the size is taken as given, with no doubling.
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_size", "{size: {width: 500, height: 300, unit: 'physical'}}"),
              "ok null");
    EXPECT_TRUE(shell.spin_until([&] { return ws::inner_size(*main) == shell::PhysicalSize{500, 300}; }, 5));
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_position", "{position: {x: 10, y: 20}}"), "ok null");
    // A logical position of (10, 20) doubles to (20, 40) device pixels.
    EXPECT_TRUE(shell.spin_until([&] { return ws::outer_position(*main) == shell::PhysicalPosition{20, 40}; }, 5));
    // The monitor is 1280x1024 device pixels whichever way a page counts.
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_size", "{size: {width: 700, height: 100}}"),
              "err invalid args `size` for command `set_size`: 1400x200 pixels is larger than the screen (1280x1024)");
  }));
}

TEST(WindowGroupInWindow, BadArgumentsAreRefusedAndChangeNothing) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    struct Case {
      const char* command;
      const char* args;
      const char* error;
    };
    // Each error comes back from the page as "err " plus its text, and each refused call must
    // leave the window unchanged, as checked below.
    const Case cases[] = {
        {"set_size", "{}", "invalid args `size` for command `set_size`: command set_size missing required key size"},
        {"set_size", "{size: 'big'}",
         "invalid args `size` for command `set_size`: invalid type: string \"big\", expected a map"},
        {"set_size", "{size: {width: 500}}", "invalid args `size` for command `set_size`: missing field `height`"},
        {"set_size", "{size: {width: '500', height: 400}}",
         "invalid args `size` for command `set_size`: field `width`: invalid type: string \"500\", expected f64"},
        {"set_size", "{size: {width: 0, height: 400}}",
         "invalid args `size` for command `set_size`: a window cannot be 0 by 400 pixels"},
        {"set_size", "{size: {width: -5, height: 400}}",
         "invalid args `size` for command `set_size`: a window cannot be -5 by 400 pixels"},
        {"set_size", "{size: {width: 5000, height: 400}}",
         "invalid args `size` for command `set_size`: 5000x400 pixels is larger than the screen (1280x1024)"},
        {"set_size", "{size: {width: 500, height: 400, unit: 'inch'}}",
         "invalid args `size` for command `set_size`: field `unit`: invalid type: string \"inch\", expected "
         "\"logical\" or \"physical\""},
        {"set_size", "{label: 'nowhere', size: {width: 500, height: 400}}", "there is no window labelled \"nowhere\""},
        {"set_size", "{label: 7, size: {width: 500, height: 400}}",
         "invalid args `label` for command `set_size`: invalid type: integer `7`, expected a string"},
        {"set_position", "{position: {x: 'left', y: 0}}",
         "invalid args `position` for command `set_position`: field `x`: invalid type: string \"left\", expected "
         "f64"},
        {"set_position", "{position: {x: 1e12, y: 0}}",
         "invalid args `position` for command `set_position`: the position is more than 1000000 pixels away from the "
         "screen's origin"},
        {"set_title", "{title: null}", "invalid args `title` for command `set_title`: invalid type: null, expected a string"},
        {"set_always_on_top", "{alwaysOnTop: 'yes'}",
         "invalid args `alwaysOnTop` for command `set_always_on_top`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"set_min_size", "{size: {width: 100, height: 0}}",
         "invalid args `size` for command `set_min_size`: a window cannot be 100 by 0 pixels"},
        {"minimize", "{label: 'notebook'}", "there is no window labelled \"notebook\""},
        {"start_dragging", "{}", "start_dragging needs a mouse button held down on the window"},
    };
    for (const auto& c : cases) {
      // Every command here is of the window group, so its prefix is added once.
      EXPECT_EQ(shell.invoke("main", std::string("plugin:window|") + c.command, c.args), std::string("err ") + c.error)
          << c.command << " " << c.args;
    }
    // Refused creates of the webview group. 4000 is checked against the screen width of 1280, and
    // "main" is a label already taken.
    const Case create_cases[] = {
        {"create_webview_window", "{}",
         "invalid args `options` for command `create_webview_window`: command create_webview_window missing required "
         "key options"},
        {"create_webview_window", "{options: {url: '/x'}}",
         "invalid args `options` for command `create_webview_window`: field `label`: a window needs a label"},
        {"create_webview_window", "{options: {label: 'a b'}}",
         "invalid args `options` for command `create_webview_window`: field `label`: \"a b\" is no window label: up "
         "to 128 letters, digits, \"-\", \"_\", \":\" and \"/\""},
        {"create_webview_window", "{options: {label: 'evil', url: 'https://example.com/'}}",
         "invalid args `options` for command `create_webview_window`: field `url`: \"https://example.com/\" is not "
         "a page of the application"},
        {"create_webview_window", "{options: {label: 'evil', url: 'quarn://other/x'}}",
         "invalid args `options` for command `create_webview_window`: field `url`: \"quarn://other/x\" is not a page "
         "of the application"},
        {"create_webview_window", "{options: {label: 'big', width: 4000}}",
         "invalid args `options` for command `create_webview_window`: field `width`: 4000 pixels is larger than the "
         "screen (1280)"},
        {"create_webview_window", "{options: {label: 'zero', height: 0}}",
         "invalid args `options` for command `create_webview_window`: field `height`: a window cannot be 0 pixels"},
        {"create_webview_window", "{options: {label: 'odd', visible: 'yes'}}",
         "invalid args `options` for command `create_webview_window`: field `visible`: invalid type: string \"yes\", "
         "expected a boolean"},
        {"create_webview_window", "{options: {label: 'odd', parent: 'main'}}",
         "invalid args `options` for command `create_webview_window`: unknown window option `parent`"},
        // Settings the shell would take and ignore, refused as in the configuration.
        {"create_webview_window", "{options: {label: 'odd', incognito: true}}",
         "invalid args `options` for command `create_webview_window`: field `incognito`: only false is supported"},
        {"create_webview_window", "{options: {label: 'odd', dragDropEnabled: false}}",
         "invalid args `options` for command `create_webview_window`: field `dragDropEnabled`: only true is "
         "supported"},
        {"create_webview_window", "{options: {label: 'odd', decorations: false, shadow: true}}",
         "invalid args `options` for command `create_webview_window`: field `shadow`: must equal decorations (the "
         "desktop draws a window's shadow with its frame)"},
        {"create_webview_window", "{options: {label: 'main'}}", "a window labelled \"main\" already exists"},
    };
    for (const auto& c : create_cases) {
      EXPECT_EQ(shell.invoke("main", std::string("plugin:webview|") + c.command, c.args),
                std::string("err ") + c.error)
          << c.args;
    }
    // Spins for 0.3 seconds with a condition that is never true, so any change a refused command
    // had queued would reach the window before the checks below.
    shell.spin_until([] { return false; }, 0.3);
    auto main = shell.app().window("main");
    // The same size, position and title the window had at start.
    EXPECT_EQ(ws::outer_size(*main), (shell::PhysicalSize{392, 520}));
    EXPECT_EQ(ws::outer_position(*main), (shell::PhysicalPosition{444, 252}));
    EXPECT_EQ(ws::title(*main), "砚舟写作");
    // None of the refused creates left a window behind.
    EXPECT_EQ(shell.app().windows().size(), 1u);
  }));
}

TEST(WebviewGroupInWindow, MainOpensAStandaloneWindowOnceAndItMayNotOpenOthers) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    // ASSERT because everything below needs the new window.
    ASSERT_EQ(shell.invoke("main", "plugin:webview|create_webview_window", kNotebookOptions), "ok null");
    ASSERT_TRUE(shell.wait_loaded("notebook"));
    auto notebook = shell.app().window("notebook");
    ASSERT_NE(notebook, nullptr);
    EXPECT_STREQ(webkit_web_view_get_uri(notebook->web_view()), "quarn://app/notebook-standalone?projectId=7");
    // The route is the UI's own page, through the asset fallback.
    EXPECT_EQ(shell.eval("notebook", "return document.querySelector('#root') !== null;").json, "true");
    EXPECT_EQ(shell.eval("notebook", "return location.search;").json, "\"?projectId=7\"");
    EXPECT_EQ(ws::title(*notebook), "笔记本");
    // It carries the program's icon, as main does.
    for (const auto& window : {shell.app().window("main"), notebook}) {
      GdkPixbuf* icon = gtk_window_get_icon(window->gtk_window());
      ASSERT_NE(icon, nullptr) << window->label();
      EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
      const guchar* first = gdk_pixbuf_read_pixels(icon);
      // Only the first pixel's RGBA values of the 32-pixel-wide icon are compared.
      EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], first[3]}), (std::vector<int>{246, 246, 246, 255}));
    }
    EXPECT_FALSE(ws::state(*notebook, ws::State::decorated));
    // The result is ignored; the EXPECT below reports a size that never arrived.
    shell.spin_until([&] { return ws::outer_size(*notebook) == shell::PhysicalSize{900, 700}; }, 5);
    EXPECT_EQ(ws::outer_size(*notebook), (shell::PhysicalSize{900, 700}));
    // The centered position worked out beside kNotebookOptions.
    EXPECT_EQ(ws::outer_position(*notebook), (shell::PhysicalPosition{190, 162}));

    // A second open of the label is refused and leaves the one window as it was.
    EXPECT_EQ(shell.invoke("main", "plugin:webview|create_webview_window", kNotebookOptions),
              "err a window labelled \"notebook\" already exists");
    EXPECT_EQ(shell.invoke("main", "plugin:window|get_all_windows"), R"(ok ["main","notebook"])");
    // The same object as before, so the refused create did not replace the window.
    EXPECT_EQ(shell.app().window("notebook"), notebook);

    // The standalone window's own permission set: no windows of its own, its own destroy.
    EXPECT_EQ(shell.invoke("notebook", "plugin:webview|create_webview_window", "{options: {label: 'x'}}"),
              "err Command plugin:webview|create_webview_window not allowed by ACL");
    EXPECT_EQ(shell.invoke("notebook", "plugin:window|create", "{options: {label: 'x'}}"),
              "err Command plugin:window|create not allowed by ACL");
    EXPECT_EQ(shell.invoke("notebook", "plugin:window|set_size", "{size: {width: 10, height: 10}}"),
              "err Command plugin:window|set_size not allowed by ACL");
    // Main's set lacks destroy, while the notebook's has it.
    EXPECT_EQ(shell.invoke("main", "plugin:window|destroy"), "err Command plugin:window|destroy not allowed by ACL");
    // Main acts on the standalone window by label (its own grant decides).
    EXPECT_EQ(shell.invoke("main", "plugin:window|set_title", "{label: 'notebook', title: '新标题'}"), "ok null");
    EXPECT_EQ(ws::title(*notebook), "新标题");
    EXPECT_EQ(shell.invoke("notebook", "plugin:window|title"), R"(ok "新标题")");
    // The page's call goes with its window (the script may not even return).
    (void)shell.eval("notebook", "window.__quarn.invoke('plugin:window|destroy'); return 1;");
    // Up to 5 seconds for the window to leave the shell's list.
    EXPECT_TRUE(shell.spin_until([&] { return shell.app().window("notebook") == nullptr; }, 5));
    EXPECT_EQ(shell.invoke("main", "plugin:window|get_all_windows"), R"(ok ["main"])");

    // The window group's create opens the same way.
    EXPECT_EQ(shell.invoke("main", "plugin:window|create",
                           "{options: {label: 'help-video-player', url: '/help-video-standalone?title=x', "
                           "alwaysOnTop: true, visible: false}}"),
              "ok null");
    // visible false makes a window that exists but is hidden. show then makes it visible.
    auto player = shell.app().window("help-video-player");
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(ws::state(*player, ws::State::always_on_top));
    EXPECT_FALSE(ws::state(*player, ws::State::visible));
    EXPECT_EQ(shell.invoke("main", "plugin:window|show", "{label: 'help-video-player'}"), "ok null");
    // Checked right after the answer, with no spinning.
    EXPECT_TRUE(ws::state(*player, ws::State::visible));
  }));
}

// Counts the entries of /proc/self/fd. The iterator holds one descriptor of its own while listing,
// and that one is subtracted.
std::size_t open_descriptors() {
  const auto all = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(all), end(all))) - 1;  // less the listing's own
}

// WebKit ends the program when it cannot make a new web process's pipes: with
// too few descriptors left, a window is refused instead, and opens once there
// is room again. The shell starts with the soft limit raised to the hard one.
TEST(WebviewGroupInWindow, AWindowIsRefusedWhileTooFewDescriptorsAreLeft) {
  rlimit given{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
  rlimit low = given;
  // The soft limit is lowered to at most 1024, so the check below shows that the shell raised it.
  low.rlim_cur = std::min<rlim_t>(given.rlim_max, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_RUNS(ShellHarness::run({}, [&](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    rlimit running{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &running), 0);
    // The running shell has set the soft limit to the hard one.
    EXPECT_EQ(running.rlim_cur, given.rlim_max);

    rlimit scarce = running;
    // Leaves room for only two more descriptors, too few for a new web process, so the create is
    // refused.
    scarce.rlim_cur = open_descriptors() + 2;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
    const std::string refused = shell.invoke("main", "plugin:webview|create_webview_window", kNotebookOptions);
    // The limit is restored right after the refused call, so the second create below can succeed.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &running), 0);
    // rfind with a start of 0 is a prefix check; the rest of the message can vary.
    EXPECT_EQ(refused.rfind("err cannot open the window \"notebook\": too few file descriptors are left: ", 0), 0u)
        << refused;
    // The refused create left no window behind.
    EXPECT_EQ(shell.app().windows().size(), 1u);
    // The same options succeed once descriptors are available again.
    EXPECT_EQ(shell.invoke("main", "plugin:webview|create_webview_window", kNotebookOptions), "ok null");
    EXPECT_TRUE(shell.wait_loaded("notebook"));
  }));
  ::setrlimit(RLIMIT_NOFILE, &given);
}

}  // namespace
}  // namespace quarn::testing
