// A real WebKitGTK window labelled "main" whose page calls the plug-ins of a
// test application through the real bridge, checked by the program's own
// generated permission sets, exactly as the program routes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app/shell.h"
#include "tests/bridge/web_view_shell.h"

namespace quarn::testing {

class PluginWindow {
 public:
  // A context with the program's identifier, version 1.0.18, the generated
  // runtime authority and, when given, the updater's settings entry.
  static shell::AppContext test_context(const nlohmann::ordered_json* updater_settings = nullptr);

  // `handler` answers the calls that name no plug-in (the program's own commands), as in the program.
  PluginWindow(std::vector<std::unique_ptr<shell::Plugin>> plugins, shell::AppContext context = test_context(),
               shell::CommandHandler handler = nullptr);
  ~PluginWindow();

  shell::App& app() { return *app_; }
  WebViewShell& view() { return *shell_; }

  // Adds a start script that runs after the bridge's, before the next load.
  void add_start_script(std::string_view source);
  // Loads the page quarn://app/index.html with `body_html` in its body.
  bool load(const std::string& body_html = "");
  // Puts the plug-ins' namespaces fs, process, shell and updater into the page
  // as window.api, over the page's bridge, as the global API scripts do.
  bool install_api();
  // Runs `body` as an async function in the page; its value as JSON, or
  // {"threw": text} when the script failed.
  nlohmann::json run(const std::string& body, double timeout_seconds = 60);

 private:
  std::unique_ptr<shell::App> app_;
  std::unique_ptr<WebViewShell> shell_;
};

}  // namespace quarn::testing
