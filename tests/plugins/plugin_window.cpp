// See plugin_window.h.
#include "tests/plugins/plugin_window.h"

#include <fstream>
#include <sstream>

#include "shell/authority/generated_authority.h"
#include "shell/groups/builtin_groups.h"

namespace quarn::testing {

// `parse_semantic_version` is dereferenced unchecked; "1.0.18" always parses. Settings, when
// given, are copied under the "updater" key.
shell::AppContext PluginWindow::test_context(const nlohmann::ordered_json* updater_settings) {
  shell::AppContext context;
  context.configuration.identifier = "com.quarn.app";
  context.configuration.version = "1.0.18";
  context.package_info.version = *shell::parse_semantic_version("1.0.18");
  // The router built in the constructor checks every call against this generated authority.
  context.runtime_authority = shell::make_runtime_authority();
  if (updater_settings != nullptr) context.configuration.plugins["updater"] = *updater_settings;
  return context;
}

// The app is built first, then the builtin groups and plug-ins are added, then the shell and its
// router are created, and then the window is registered. Any failure throws with the app's error
// text. The router captures a raw `App*`, which `app_` owns.
PluginWindow::PluginWindow(std::vector<std::unique_ptr<shell::Plugin>> plugins, shell::AppContext context,
                           shell::CommandHandler handler)
    : app_(std::make_unique<shell::App>(std::move(context), handler)) {
  if (auto groups = shell::register_builtin_groups(*app_); !groups) throw std::runtime_error(groups.error());
  for (auto& plugin : plugins) {
    // Each plug-in is moved into the app; failures such as a rejected plug-in throw at once.
    if (auto added = app_->add_plugin(std::move(plugin)); !added) throw std::runtime_error(added.error());
  }
  shell::App* app = app_.get();
  // Calls that name a plug-in are resolved through `command_target`. The rest go to `handler`, and
  // all calls are checked against the runtime authority.
  shell_ = std::make_unique<WebViewShell>(shell::CommandRouter(
      std::move(handler), [app](std::string_view name) { return app->command_target(name); },
      shell::CommandRouter::check_with(app->context().runtime_authority.get())));
  if (auto registered = app_->register_window(shell_->window()); !registered) {
    throw std::runtime_error(registered.error());
  }
  // As the shell does: a closed window is forgotten, with its handles.
  g_signal_connect(shell_->window()->gtk_window(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer running) {
                     static_cast<shell::App*>(running)->forget_window("main");
                   }),
                   app_.get());
}

// Resetting `shell_` first lets the window's destroy handler reach an app that still exists.
PluginWindow::~PluginWindow() { shell_.reset(); }

// The script is copied into a std::string for a NUL-terminated pointer and injected at document
// start into the top frame only. The content manager holds its own reference, so ours is released
// at once.
void PluginWindow::add_start_script(std::string_view source) {
  const std::string text(source);
  WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell_->view()), script);
  webkit_user_script_unref(script);
}

bool PluginWindow::load(const std::string& body_html) {
  shell_->add_page("/index.html", "<!doctype html><html><head><meta charset=utf-8></head><body>" + body_html +
                                      "</body></html>");
  // The page is served by the shell under the quarn scheme, so the bridge and permission checks
  // apply as for the program's pages.
  return shell_->load("quarn://app/index.html");
}

// QUARN_PLUGINS_API_PIECES is a '|'-separated list of file paths, read in the fixed order fs,
// process, shell, updater. Each file holds a function expression that is called with `core`, and
// its result becomes that namespace. Success means the script reports exactly those four names in
// that order.
bool PluginWindow::install_api() {
  std::string script = R"(
    const bridge = window.__quarn;
    const core = { invoke: bridge.invoke, callback: bridge.callback, uncallback: bridge.uncallback, ns: {} };
  )";
  std::stringstream paths(QUARN_PLUGINS_API_PIECES);
  std::string path;
  for (const char* name : {"fs", "process", "shell", "updater"}) {
    std::getline(paths, path, '|');
    // An unreadable path leaves the piece empty, which then makes the script fail.
    std::ifstream in(path);
    std::stringstream piece;
    piece << in.rdbuf();
    script += "core.ns." + std::string(name) + " = (" + piece.str() + ")(core);\n";
  }
  script += "window.api = core.ns; return Object.keys(core.ns).join(' ');";
  return run(script) == "fs process shell updater";
}

// A script that threw becomes {"threw": error}. An `undefined` result becomes JSON null, and any
// other result is parsed, which throws on text that is not JSON.
nlohmann::json PluginWindow::run(const std::string& body, double timeout_seconds) {
  const ScriptOutcome outcome = shell_->run(body, timeout_seconds);
  if (!outcome.ok) return {{"threw", outcome.error}};
  if (outcome.json == "undefined") return nullptr;
  return nlohmann::json::parse(outcome.json);
}

}  // namespace quarn::testing
