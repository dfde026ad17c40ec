// The shell's run step in real GTK windows: windows from their definitions,
// the set-up hook, the app's own origin and the end of the loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app/shell.h"
#include "shell/window/window_ref.h"

namespace quarn::shell {
namespace {

// A frameless, transparent, centred window definition. The first run test reads its title,
// decorations, default size and transparency back from the GTK window made from it.
WindowDefinition main_window() {
  WindowDefinition main;
  main.label = "main";
  main.url = "index.html";
  main.title = "砚舟写作";
  main.width = 392;
  main.height = 520;
  main.min_width = 360;
  main.min_height = 460;
  main.center = true;
  main.transparent = true;
  main.decorations = false;
  main.shadow = false;
  return main;
}

// Wraps window definitions in a context with a fixed identifier. The first run test expects
// WebKit's data and cache folders to be named after that identifier.
AppContext context_with(std::vector<WindowDefinition> windows) {
  AppContext context;
  context.configuration.identifier = "com.quarn.test";
  context.configuration.windows = std::move(windows);
  return context;
}

// Ends a run that would otherwise never end, failing the test.
void fail_after(guint seconds) {
  // The timer is dispatched by the default main context, which the shell's GTK loop runs. It quits
  // the loop only if one is running, and returning G_SOURCE_REMOVE makes it fire at most once.
  g_timeout_add_seconds(seconds, [](gpointer) -> gboolean {
    ADD_FAILURE() << "the shell did not finish in time";
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// Closes the window once its page has loaded, which ends the loop.
void close_when_loaded(WebKitWebView* view, std::function<void(WebKitWebView*)> inspect = {}) {
  // The callback is moved to the heap because the signal fires after this function has returned.
  // The destroy notifier given to g_signal_connect_data deletes it when the handler goes away with
  // the view.
  auto* pending = new std::function<void(WebKitWebView*)>(std::move(inspect));
  g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer data) {
    // Started, redirected and committed events pass through, so the inspection sees the response
    // of the finished load.
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto& inspect_page = *static_cast<std::function<void(WebKitWebView*)>*>(data);
    if (inspect_page) inspect_page(loaded);
    // Each run below creates one window, so destroying its toplevel is what lets run return.
    gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(loaded)));
  }), pending, [](gpointer data, GClosure*) { delete static_cast<std::function<void(WebKitWebView*)>*>(data); },
                        GConnectFlags{});
}

// Two definitions are given, but "later" has create set to false, so only main exists when the
// set-up hook runs. The hook must run exactly once, and closing main after its load must make run
// return successfully.
TEST(ShellRun, CreatesConfiguredWindowsThenSetsUpOnceAndEndsWithTheLastWindow) {
  WindowDefinition later = main_window();
  later.label = "later";
  later.create = false;
  int setups = 0;
  ShellBuilder builder;
  builder.setup([&](App& app) {
    ++setups;
    EXPECT_EQ(app.window("later"), nullptr);
    auto main = app.window("main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->webview_label(), "main");
    GtkWindow* window = main->gtk_window();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(gtk_window_get_title(window), "砚舟写作");
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_TRUE(gtk_window_get_resizable(window));
    EXPECT_TRUE(gtk_widget_get_app_paintable(GTK_WIDGET(window)));
    // An RGBA visual is required only when the screen offers one, because only then can the
    // transparent window use it.
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window)), rgba);
    }
    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, 392);
    EXPECT_EQ(height, 520);

    WebKitWebView* view = main->web_view();
    GdkRGBA background{};
    webkit_web_view_get_background_color(view, &background);
    // A transparent definition must leave the web view's background fully transparent.
    EXPECT_EQ(background.alpha, 0.0);
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
    EXPECT_EQ(std::string(webkit_website_data_manager_get_base_data_directory(data)),
              std::string(g_get_user_data_dir()) + "/com.quarn.test");
    EXPECT_EQ(std::string(webkit_website_data_manager_get_base_cache_directory(data)),
              std::string(g_get_user_cache_dir()) + "/com.quarn.test");
    close_when_loaded(view);
  });
  // Armed before run, so a shell whose loop never ends still fails the test instead of hanging it.
  fail_after(60);
  auto ran = run(std::move(builder), context_with({main_window(), later}));
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(setups, 1);
}

// The on_created hook sees each web view before it has loaded anything, when its uri is still
// null. Requests whose path starts with the reserved prefix go to on_reserved_request, and the
// page that hook answers must reach the view with status 200.
TEST(ShellRun, TheBridgeSeesEachWebViewBeforeItLoadsAndGetsItsReservedPaths) {
  struct Seen {
    std::vector<std::string> created;  // label, uri at creation
    std::vector<std::string> reserved;
  } seen;
  WindowDefinition bridged = main_window();
  bridged.url = "__bridge/ping?x=1";
  ShellBuilder builder;
  builder.bridge([&](App&) {
    WebViewHooks hooks;
    hooks.on_created = [&](WebKitWebView* view, const std::shared_ptr<WindowRef>& window) {
      const char* uri = webkit_web_view_get_uri(view);
      seen.created.push_back(window->label() + " " + (uri ? uri : "(nothing loaded)"));
      close_when_loaded(view, [](WebKitWebView* loaded) {
        WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(loaded));
        EXPECT_EQ(webkit_uri_response_get_status_code(response), 200u);
      });
    };
    // The window url gains a leading slash under the app origin and so starts with this prefix.
    // Its request therefore goes to on_reserved_request with the query string kept.
    hooks.reserved_prefix = "/__bridge/";
    hooks.on_reserved_request = [&](WebKitURISchemeRequest* request) {
      seen.reserved.push_back(webkit_uri_scheme_request_get_uri(request));
      static constexpr char kPage[] = "<p>pong</p>";
      // The length leaves out the literal's terminating NUL. The stream reads the static array in
      // place, and the null destroy function means nothing is freed.
      GInputStream* body = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
      webkit_uri_scheme_request_finish(request, body, sizeof kPage - 1, "text/html");
      g_object_unref(body);
    };
    return hooks;
  });
  fail_after(60);
  ASSERT_TRUE(run(std::move(builder), context_with({bridged})).ok());
  EXPECT_EQ(seen.created, std::vector<std::string>{"main (nothing loaded)"});
  EXPECT_EQ(seen.reserved, std::vector<std::string>{"quarn://app/__bridge/ping?x=1"});
}

// With no asset table, the main window's request to the app origin still completes, answered with
// status 404 rather than failing to load.
TEST(ShellRun, WithoutAnAssetTableTheOriginAnswersNotFound) {
  ShellBuilder builder;
  builder.setup([](App& app) {
    close_when_loaded(app.window("main")->web_view(), [](WebKitWebView* loaded) {
      WebKitURIResponse* response = webkit_web_resource_get_response(webkit_web_view_get_main_resource(loaded));
      EXPECT_EQ(webkit_uri_response_get_status_code(response), 404u);
    });
  });
  fail_after(60);
  ASSERT_TRUE(run(std::move(builder), context_with({main_window()})).ok());
}

TEST(ShellRunDeathTest, AWindowThatCannotBeCreatedIsAFatalStop) {
  // The threadsafe style re-executes the test binary for each death check instead of forking the
  // running process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WindowDefinition remote = main_window();
  remote.url = "https://example.com/";
  // A window that cannot be made ends the process with exit code 101. Both a remote url and a
  // second window with a label already in use do this. The message wraps the same error text the
  // address and registry tests check.
  EXPECT_EXIT((void)run(ShellBuilder{}, context_with({remote})), testing::ExitedWithCode(101),
              "fatal: Failed to setup app: window url \"https://example.com/\" is not a page of the application");
  EXPECT_EXIT((void)run(ShellBuilder{}, context_with({main_window(), main_window()})), testing::ExitedWithCode(101),
              "fatal: Failed to setup app: a window labelled \"main\" already exists");
}

// Plug-ins start before any window or set-up hook. A failing plug-in makes run return its wrapped
// error, and the hook never runs.
TEST(ShellRun, APluginThatCannotStartFailsTheRunBeforeAnyWindow) {
  class Broken : public Plugin {
   public:
    std::string_view name() const override { return "fs"; }
    Status initialise(App&) override { return error("no scope"); }
  };
  ShellBuilder builder;
  bool set_up = false;
  builder.plugin(std::make_unique<Broken>()).setup([&](App&) { set_up = true; });
  auto ran = run(std::move(builder), context_with({main_window()}));
  ASSERT_FALSE(ran.ok());
  EXPECT_EQ(ran.error(), "plugin fs failed to initialise: no scope");
  EXPECT_FALSE(set_up);
}

}  // namespace
}  // namespace quarn::shell
