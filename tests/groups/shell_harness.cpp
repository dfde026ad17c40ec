// See shell_harness.h.
#include "tests/groups/shell_harness.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <thread>

#include "shell/window/window_ref.h"
#include "shell/context/app_context.h"
#include "shell/bridge/command_bridge.h"

namespace quarn::testing {
namespace {

// The generated builder is a long straight-line function: give it the stack the
// program gives it.
shell::AppContext generated_context() {
  // build_app_context fills `context` through the pointer on a thread with an 8 MiB stack (8 << 20
  // = 8,388,608 bytes). pthread_join makes sure it has finished before `context` is returned.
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
  // The display is made first so DISPLAY is set before GTK starts. It lives until run returns, so
  // the server outlasts the shell.
  PrivateDisplay display(options.window_manager);
  if (!display.ready()) {
    // With a window manager asked for, the text reads "no private display (Xvfb, openbox)".
    return error(std::string("no private display (Xvfb") + (options.window_manager ? ", openbox" : "") + ")");
  }
  shell::AppContext context = generated_context();
  // The hook runs on the generated context before the shell sees it, so a test can change switches
  // or windows.
  if (options.adjust_context) options.adjust_context(context);

  ShellHarness harness;
  bool ran = false;
  shell::ShellBuilder builder;
  if (options.bridge) {
    builder.bridge(std::move(options.bridge));
  } else {
    builder.bridge([](shell::App& app) { return shell::make_command_bridge(app); });
  }
  // The setup hook runs the body and then destroys every native window. That ends the shell's
  // loop, so shell::run returns.
  builder.setup([&](shell::App& app) {
    harness.app_ = &app;
    body(harness);
    ran = true;
    // Only windows that have a GtkWindow are destroyed.
    for (const auto& window : app.windows()) {
      if (GtkWindow* native = window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(native));
    }
    // A body that closed everything already: the loop ends on its own.
    if (gtk_main_level() > 0 && app.windows().empty()) gtk_main_quit();
  });
  auto result = shell::run(std::move(builder), std::move(context));
  if (!result) return result;
  // shell::run can succeed without ever calling setup; `ran` tells that case apart.
  if (!ran) return error("the shell ended before its windows were ready");
  return ok_status();
}

bool ShellHarness::spin_until(const std::function<bool()>& done, double seconds) {
  return spin_main_loop_until(done, seconds);
}

bool ShellHarness::wait_loaded(const std::string& label, double seconds) {
  // A page counts as loaded when its view exists, has a URI, is not loading and reports progress
  // of 1.0. The window is looked up again on each spin, so one that appears later is still found.
  return spin_until(
      [&] {
        auto window = app_->window(label);
        WebKitWebView* view = window ? window->web_view() : nullptr;
        return view != nullptr && webkit_web_view_get_uri(view) != nullptr && !webkit_web_view_is_loading(view) &&
               webkit_web_view_get_estimated_load_progress(view) >= 1.0;
      },
      seconds);
}

ScriptOutcome ShellHarness::eval(const std::string& label, const std::string& body, double seconds) {
  auto window = app_->window(label);
  // With no such window or view, only the error text is filled in.
  if (!window || window->web_view() == nullptr) {
    ScriptOutcome missing;
    missing.error = "no open window labelled " + label;
    return missing;
  }
  return run_page_script(window->web_view(), body, seconds);
}

bool ShellHarness::open_window(const std::string& label, const std::string& url) {
  const std::string answer = invoke("main", "plugin:webview|create_webview_window",
                                    "{options: {label: '" + label + "', url: '" + url + "'}}");
  // Succeeds only when the create command answers exactly "ok null" and the new page then loads
  // within wait_loaded's default 60 seconds.
  return answer == "ok null" && wait_loaded(label);
}

std::string ShellHarness::invoke(const std::string& label, const std::string& command, const std::string& args_json) {
  // The script runs as the body of an async function, so await is allowed. A resolved call returns
  // "ok " plus its JSON, and a thrown one returns "err " plus its text. For example, a command
  // resolving to null gives "ok null".
  const std::string body = std::string("try { return 'ok ' + JSON.stringify(await window.__quarn.invoke('") + command +
                           "', " + args_json + ")); } catch (e) { return 'err ' + String(e); }";
  const ScriptOutcome outcome = eval(label, body);
  // A script that could not run is reported in angle brackets, so it never equals an "ok" or "err"
  // answer.
  if (!outcome.ok) return "<" + outcome.error + ">";
  return outcome.text;
}

}  // namespace quarn::testing
