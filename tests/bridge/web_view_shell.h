// A small shell for tests and benchmarks: one GTK window with a WebKitGTK view,
// the quarn scheme serving pages from memory (and a second scheme as a foreign
// origin), the command bridge attached exactly as the shell attaches it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/window/window_ref.h"
#include "shell/bridge/command_router.h"
#include "tests/support/page_script.h"

namespace quarn::testing {

class TestWindowRef final : public shell::WindowRef {
 public:
  TestWindowRef(std::string label, GtkWindow* window, WebKitWebView* view);
  ~TestWindowRef() override;
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* web_view() const override { return view_; }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
};

class WebViewShell {
 public:
  // Pages served as quarn://app<path> and as quarnx://foreign<path>.
  explicit WebViewShell(shell::CommandRouter router);
  ~WebViewShell();

  void add_page(const std::string& path, std::string html);
  // Requests to quarn://app whose path starts with `prefix` go to `handler`
  // (benchmarks: bare transports beside the bridge's).
  void add_route(std::string prefix, std::function<void(WebKitURISchemeRequest*)> handler);
  // Any scheme the shell serves, or a URI with load_html's base address.
  bool load(const std::string& uri, double timeout_seconds = 20);
  bool load_html_as(const std::string& html, const std::string& base_uri, double timeout_seconds = 20);

  // Runs `body` as an async function in the top-level page and waits for it;
  // with `world`, in that script world of the page instead.
  ScriptOutcome run(const std::string& body, double timeout_seconds = 60, const char* world = nullptr);

  // Closes the window (the view goes with it).
  void close_window();
  // Spins the main loop until `done` or the timeout; true when done.
  static bool spin_until(const std::function<bool()>& done, double timeout_seconds);

  WebKitWebView* view() const { return view_; }
  const std::shared_ptr<TestWindowRef>& window() const { return window_ref_; }

 private:
  static void on_scheme(WebKitURISchemeRequest* request, gpointer self);
  void serve(WebKitURISchemeRequest* request);

  shell::WebViewHooks hooks_;
  WebKitWebContext* context_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<TestWindowRef> window_ref_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::function<void(WebKitURISchemeRequest*)>> routes_;
};

}  // namespace quarn::testing
