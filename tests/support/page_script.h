// Driving the GTK main loop and a page's scripts from a test or a benchmark:
// spin the loop until something happened, run an async function in a web
// view's top-level page and wait for what it gives back.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quarn::testing {

// What an awaited script gave back: its value as JSON text, or the failure.
struct ScriptOutcome {
  bool ok = false;
  std::string json;   // ok: the value as JSON ("undefined" when none)
  std::string error;  // not ok: the exception text
  std::string text;   // ok and a string: the string itself
};

// Spins the default main context until `done` or the timeout; true when done.
// Blocking iterations, as the real loop runs; a timer bounds each wait.
inline bool spin_main_loop_until(const std::function<bool()>& done, double timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool finished = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      finished = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return finished;
}

// Runs `body` as an async function in the view's top-level page (in `world`,
// the page's own when null) and waits for its value. A script that outlives the
// wait is "timed out"; its late value is dropped.
inline ScriptOutcome run_page_script(WebKitWebView* view, const std::string& body, double timeout_seconds,
                                     const char* world = nullptr) {
  struct State {
    bool done = false;
    ScriptOutcome outcome;
  };
  auto state = std::make_shared<State>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
        State& s = **held;
        GError* failure = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (value == nullptr) {
          s.outcome.error = failure != nullptr ? failure->message : "unknown failure";
          g_clear_error(&failure);
        } else {
          s.outcome.ok = true;
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          s.outcome.json = json != nullptr ? json : "undefined";
          g_free(json);
          if (jsc_value_is_string(value)) {
            char* text = jsc_value_to_string(value);
            s.outcome.text = text;
            g_free(text);
          }
          g_object_unref(value);
        }
        s.done = true;
      },
      new std::shared_ptr<State>(state));
  if (!spin_main_loop_until([&] { return state->done; }, timeout_seconds)) {
    ScriptOutcome late;
    late.error = "timed out";
    return late;
  }
  return state->outcome;
}

}  // namespace quarn::testing
