// The page probe of the start-up tests in a WebKitGTK window.
#include <webkit2/webkit2.h>

#include <string>

#include "host/src/main/test_overrides.h"
#include "shell/window/window_ref.h"

namespace quarn::host::test_overrides {
namespace {

// Finishes the call: logs "probe: " with the value's string form, else "probe failed: " with the
// error's message, or "no result" when no error came back either.
void on_probe_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &failure);
  if (!value) {
    write_line(std::string("probe failed: ") + (failure ? failure->message : "no result"));
    if (failure) g_error_free(failure);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  write_line(std::string("probe: ") + (text ? text : ""));
  g_free(text);
  g_object_unref(value);
}

// Runs on every load-changed event but acts only on a finished load, so every load that finishes,
// later navigations included, runs the script again.
void on_probe_page_load(WebKitWebView* view, WebKitLoadEvent event, gpointer script) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, static_cast<const char*>(script), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_probe_done, nullptr);
}

}  // namespace

void attach_page_probe(const shell::App& app, const char* script) {
  auto main = app.window("main");
  if (main && main->web_view()) {
    // The script pointer itself becomes the handler's data, so its text must stay alive while the
    // handler is connected.
    g_signal_connect(main->web_view(), "load-changed", G_CALLBACK(on_probe_page_load), const_cast<char*>(script));
  }
}

}  // namespace quarn::host::test_overrides
