// See web_view_shell.h.
#include "tests/bridge/web_view_shell.h"

#include <chrono>
#include <cstring>

#include "shell/bridge/command_bridge.h"

namespace quarn::testing {

// Holds the window and view pointers without taking a reference; WebViewShell::close_window is
// what destroys them.
TestWindowRef::TestWindowRef(std::string label, GtkWindow* window, WebKitWebView* view)
    : label_(std::move(label)), window_(window), view_(view) {}

TestWindowRef::~TestWindowRef() = default;

WebViewShell::WebViewShell(shell::CommandRouter router) {
  // The function-local static runs gtk_init_check once per process, so several shells in one test
  // binary share one initialisation; its result is not checked.
  static bool initialised = gtk_init_check(nullptr, nullptr);
  (void)initialised;
  hooks_ = shell::make_router_bridge(std::move(router));
  // An ephemeral context keeps no website data on disk between tests.
  context_ = webkit_web_context_new_ephemeral();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  // Both schemes are made secure and CORS-enabled and sent to serve with this shell as user data,
  // so the shell must outlive the context, which the destructor ensures by dropping the context
  // last.
  for (const char* scheme : {"quarn", "quarnx"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    webkit_web_context_register_uri_scheme(context_, scheme, &WebViewShell::on_scheme, this, nullptr);
  }
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
  // The view is built on this context so that the scheme handlers registered above serve its
  // requests.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  window_ref_ = std::make_shared<TestWindowRef>("main", GTK_WINDOW(window_), view_);
  // The bridge is attached before the window is shown and before any load, as in the shell itself.
  hooks_.on_created(view_, window_ref_);
  gtk_widget_show_all(window_);
}

WebViewShell::~WebViewShell() {
  close_window();
  // Let WebKit finish what closing the view started before the context goes.
  spin_until([] { return false; }, 0.05);
  g_object_unref(context_);
}

void WebViewShell::close_window() {
  if (window_ == nullptr) return;
  // Destroying the window destroys the view inside it; nulling both makes a second call, including
  // the one from the destructor, do nothing.
  gtk_widget_destroy(window_);
  window_ = nullptr;
  view_ = nullptr;
}

void WebViewShell::add_page(const std::string& path, std::string html) { pages_[path] = std::move(html); }

void WebViewShell::add_route(std::string prefix, std::function<void(WebKitURISchemeRequest*)> handler) {
  routes_[std::move(prefix)] = std::move(handler);
}

void WebViewShell::on_scheme(WebKitURISchemeRequest* request, gpointer self) {
  static_cast<WebViewShell*>(self)->serve(request);
}

// Quarn paths under the bridge's reserved prefix go to the bridge first, then to the first added
// route whose prefix matches in the map's sorted order, and anything else, from either scheme, to
// a page by exact path; the host is never looked at.
void WebViewShell::serve(WebKitURISchemeRequest* request) {
  const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is served as "/".
  const std::string path = raw_path != nullptr ? raw_path : "/";
  if (scheme == "quarn" && path.starts_with(hooks_.reserved_prefix)) {
    hooks_.on_reserved_request(request);
    return;
  }
  if (scheme == "quarn") {
    for (const auto& [prefix, handler] : routes_) {
      if (path.starts_with(prefix)) {
        handler(request);
        return;
      }
    }
  }
  auto found = pages_.find(path);
  if (found == pages_.end()) {
    // An unknown path fails the request with G_IO_ERROR_NOT_FOUND instead of leaving it
    // unanswered.
    GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, failure);
    g_error_free(failure);
    return;
  }
  // g_bytes_new copies the HTML, so the stream does not depend on the pages_ entry; the local
  // references are dropped once finish has the stream.
  GBytes* bytes = g_bytes_new(found->second.data(), found->second.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), "text/html");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool WebViewShell::spin_until(const std::function<bool()>& done, double timeout_seconds) {
  return spin_main_loop_until(done, timeout_seconds);
}

namespace {

bool wait_for_load(WebKitWebView* view, const std::function<void()>& start, double timeout_seconds) {
  bool finished = false;
  // The unary + turns the capture-less lambda into a plain function pointer for G_CALLBACK; the
  // flag it sets lives on this stack frame.
  const gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                     }),
                                     &finished);
  // The handler is connected before the load starts, so a load that finishes early is still seen.
  start();
  const bool ok = WebViewShell::spin_until([&] { return finished; }, timeout_seconds);
  // Disconnected whether or not the load finished in time, because the handler still points at the
  // local flag.
  g_signal_handler_disconnect(view, id);
  return ok;
}

}  // namespace

bool WebViewShell::load(const std::string& uri, double timeout_seconds) {
  return wait_for_load(view_, [&] { webkit_web_view_load_uri(view_, uri.c_str()); }, timeout_seconds);
}

bool WebViewShell::load_html_as(const std::string& html, const std::string& base_uri, double timeout_seconds) {
  return wait_for_load(view_, [&] { webkit_web_view_load_html(view_, html.c_str(), base_uri.c_str()); },
                       timeout_seconds);
}

ScriptOutcome WebViewShell::run(const std::string& body, double timeout_seconds, const char* world) {
  return run_page_script(view_, body, timeout_seconds, world);
}

}  // namespace quarn::testing
