// The desktop application shell: collects plug-ins, the set-up hook and the
// command handler, then runs the event loop with the application context.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/context/app_context.h"
#include "shell/ipc/command_call.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quarn::shell {

class App;
class WindowRef;

// A named bundle of "plugin:<name>|<command>" commands and page scripts.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once when the plug-in joins a running application.
  virtual Status initialise(App& /*app*/) { return ok_status(); }
  // Start scripts this plug-in puts into every top-level page.
  virtual std::vector<std::string_view> page_scripts() const { return {}; }
  // Answers `call` (name without the "plugin:<name>|" prefix in `command`).
  // Returns false when the plug-in has no such command.
  virtual bool handle(std::string_view command, CommandCall& call) {
    (void)command;
    (void)call;
    return false;
  }
};

using SetupHook = std::function<void(App&)>;

class ShellBuilder {
 public:
  ShellBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& invoke_handler(CommandHandler handler);

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  friend class App;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  CommandHandler handler_;
};

// Seams through which the command bridge attaches to every web view and to the
// app's own URI scheme. Main thread only.
struct WebViewHooks {
  // Runs for every new web view before it loads anything.
  std::function<void(WebKitWebView*, const std::shared_ptr<WindowRef>&)> on_created;
  // Requests to the app's own origin whose path starts with `reserved_prefix`
  // go here instead of the asset table.
  std::string reserved_prefix;
  std::function<void(WebKitURISchemeRequest*)> on_reserved_request;
};

// The running application.
class App {
 public:
  const AppContext& context() const;
  // Adds a plug-in to the running application; fails when it cannot initialise.
  Status add_plugin(std::unique_ptr<Plugin> plugin);
  Plugin* find_plugin(std::string_view name) const;
  std::shared_ptr<WindowRef> window(std::string_view label) const;
};

// Runs the shell: builds the application, creates the configured windows when the
// loop is ready, calls the set-up hook, and returns when the event loop ends.
Status run(ShellBuilder builder, AppContext context);

}  // namespace quarn::shell
