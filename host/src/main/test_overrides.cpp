// See test_overrides.h.
#include "host/src/main/test_overrides.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if QUARN_TEST_HOOKS
#include <webkit2/webkit2.h>

#include "shell/app/window_ref.h"
#endif

namespace quarn::host::test_overrides {

#if QUARN_TEST_HOOKS

namespace {
const char* env(const char* name) { return std::getenv(name); }
bool env_is_one(const char* name) { return env(name) && std::strcmp(env(name), "1") == 0; }
}  // namespace

int thread_creation_fault() { return env_is_one("QUARN_TEST_THREAD_FAULT") ? EAGAIN : 0; }

void apply_to_context(shell::AppContext& context) {
  const char* settings = env("QUARN_TEST_UPDATER_SETTINGS");
  if (!settings) return;
  auto parsed = nlohmann::ordered_json::parse(settings, nullptr, /*allow_exceptions=*/false);
  context.configuration.plugins["updater"] = parsed.is_discarded() ? nlohmann::ordered_json(settings) : parsed;
}

void adjust_updater(shell::plugins::UpdaterEnvironment& environment) {
  if (const char* ca = env("QUARN_TEST_UPDATER_CA")) environment.trusted_ca_file = ca;
  if (const char* program = env("QUARN_TEST_UPDATER_PROGRAM")) environment.install.program_file = program;
  if (const char* lists = env("QUARN_TEST_PACKAGE_LISTS")) environment.install.package_lists_folder = lists;
}

namespace {

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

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

void on_probe_page_load(WebKitWebView* view, WebKitLoadEvent event, gpointer script) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, static_cast<const char*>(script), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_probe_done, nullptr);
}

}  // namespace

void after_setup(const shell::App& app) {
  if (env_is_one("QUARN_TEST_REPORT_PLUGINS")) {
    std::string line = "plugins:";
    for (const auto& plugin : app.plugins()) line += " " + std::string(plugin->name());
    write_line(line);
  }
  const char* probe = env("QUARN_TEST_PAGE_PROBE");
  auto main = app.window("main");
  if (probe && main && main->web_view()) {
    g_signal_connect(main->web_view(), "load-changed", G_CALLBACK(on_probe_page_load), const_cast<char*>(probe));
  }
}

#else

int thread_creation_fault() { return 0; }
void apply_to_context(shell::AppContext&) {}
void adjust_updater(shell::plugins::UpdaterEnvironment&) {}
void after_setup(const shell::App&) {}

#endif

}  // namespace quarn::host::test_overrides
