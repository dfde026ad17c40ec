// See shell_harness.h.
#include "tests/groups/shell_harness.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <thread>

#include "shell/app/window_ref.h"
#include "shell/context/app_context.h"
#include "shell/ipc/command_bridge.h"

namespace quarn::testing {
namespace {

// The generated builder is a long straight-line function: give it the stack the
// program gives it.
shell::AppContext generated_context() {
  shell::AppContext context;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 << 20);
  pthread_t thread;
  pthread_create(
      &thread, &attributes,
      [](void* out) -> void* {
        shell::build_app_context(static_cast<shell::AppContext*>(out));
        return nullptr;
      },
      &context);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  return context;
}

}  // namespace

Status ShellHarness::run(Options options, const std::function<void(ShellHarness&)>& body) {
  PrivateDisplay display(options.window_manager);
  if (!display.ready()) {
    return error(std::string("no private display (Xvfb") + (options.window_manager ? ", openbox" : "") + ")");
  }
  shell::AppContext context = generated_context();
  if (options.adjust_context) options.adjust_context(context);

  ShellHarness harness;
  bool ran = false;
  shell::ShellBuilder builder;
  if (options.bridge) {
    builder.bridge(std::move(options.bridge));
  } else {
    builder.bridge([](shell::App& app) { return shell::make_command_bridge(app); });
  }
  builder.setup([&](shell::App& app) {
    harness.app_ = &app;
    body(harness);
    ran = true;
    for (const auto& window : app.windows()) {
      if (GtkWindow* native = window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(native));
    }
    // A body that closed everything already: the loop ends on its own.
    if (gtk_main_level() > 0 && app.windows().empty()) gtk_main_quit();
  });
  auto result = shell::run(std::move(builder), std::move(context));
  if (!result) return result;
  if (!ran) return error("the shell ended before its windows were ready");
  return ok_status();
}

bool ShellHarness::spin_until(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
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

bool ShellHarness::wait_loaded(const std::string& label, double seconds) {
  return spin_until(
      [&] {
        auto window = app_->window(label);
        WebKitWebView* view = window ? window->web_view() : nullptr;
        return view != nullptr && webkit_web_view_get_uri(view) != nullptr && !webkit_web_view_is_loading(view) &&
               webkit_web_view_get_estimated_load_progress(view) >= 1.0;
      },
      seconds);
}

PageOutcome ShellHarness::eval(const std::string& label, const std::string& body, double seconds) {
  auto window = app_->window(label);
  if (!window || window->web_view() == nullptr) return {false, "", "no open window labelled " + label, ""};
  struct State {
    bool done = false;
    PageOutcome outcome;
  };
  auto state = std::make_shared<State>();
  auto* held = new std::shared_ptr<State>(state);
  webkit_web_view_call_async_javascript_function(
      window->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<State>> held_state(static_cast<std::shared_ptr<State>*>(data));
        State& s = **held_state;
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
      held);
  if (!spin_until([&] { return state->done; }, seconds)) return {false, "", "timed out", ""};
  return state->outcome;
}

std::string ShellHarness::invoke(const std::string& label, const std::string& command, const std::string& args_json) {
  const std::string body = std::string("try { return 'ok ' + JSON.stringify(await window.__quarn.invoke('") + command +
                           "', " + args_json + ")); } catch (e) { return 'err ' + String(e); }";
  const PageOutcome outcome = eval(label, body);
  if (!outcome.ok) return "<" + outcome.error + ">";
  return outcome.text;
}

}  // namespace quarn::testing
