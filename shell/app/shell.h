// The desktop application shell: collects plug-ins, the set-up hook and the
// command handler, then runs the event loop with the application context.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/window/window_event.h"
#include "shell/context/app_context.h"
#include "shell/events/event_bus.h"
#include "shell/ipc/command_call.h"
#include "shell/resources/resource_table.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quarn::shell {

class App;
class CommandGroup;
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

using SetupHook = std::function<void(App&)>;
// Builds the command bridge's hooks for the running application; called once,
// before the first window exists.
using BridgeFactory = std::function<WebViewHooks(App&)>;

class ShellBuilder {
 public:
  ShellBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& invoke_handler(CommandHandler handler);
  ShellBuilder& bridge(BridgeFactory factory);

  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

 private:
  friend Status run(ShellBuilder builder, AppContext context);
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  CommandHandler handler_;
  BridgeFactory bridge_;
};

// The running application. Main thread only, except `context()`, which is
// read-only and may be read from any thread.
class App {
 public:
  App(AppContext context, CommandHandler handler);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  const CommandHandler& command_handler() const { return handler_; }

  // Adds a plug-in to the running application; fails, leaving the application
  // without it, when the name is taken (by a plug-in or a built-in group) or the
  // plug-in cannot initialise.
  Status add_plugin(std::unique_ptr<Plugin> plugin);
  Plugin* find_plugin(std::string_view name) const;
  // Plug-ins in the order they joined.
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  // The shell's built-in command groups (shell/app/command_group.h), added
  // by run() before any plug-in; fails when the name is taken.
  Status add_group(std::unique_ptr<CommandGroup> group);
  CommandGroup* find_group(std::string_view name) const;
  // Where a "plugin:<name>|..." call goes: the built-in group of that name, else
  // the plug-in; null when there is neither.
  Plugin* command_target(std::string_view name) const;

  // The handles commands hand to pages, per window. Thread-safe.
  ResourceTable& resources() { return resources_; }

  // The application's events (shell/events/event_bus.h).
  EventBus& events() { return events_; }

  // Null when no open window has this label.
  std::shared_ptr<WindowRef> window(std::string_view label) const;
  std::vector<std::shared_ptr<WindowRef>> windows() const;

  // Called by the window backend as windows come and go. A window's handles
  // (resources()) are released when it is forgotten.
  Status register_window(std::shared_ptr<WindowRef> window);
  void forget_window(std::string_view label);

  // Ends the program: the event loop ends, every window closes, `then` runs
  // (when given; it may replace the process) and the process exits with `code`.
  // The first request wins.
  void end_process(int code, std::function<void()> then = {});
  struct EndRequest {
    int code = 0;
    std::function<void()> then;
  };
  const std::optional<EndRequest>& end_request() const { return end_request_; }
  // Set by run(): how a request ends the event loop.
  void set_loop_ender(std::function<void()> end_loop) { end_loop_ = std::move(end_loop); }

  // Opens a window of `definition` now (windows the pages open). Fails, opening
  // nothing, when its label is taken or its url is no page of the application.
  using WindowFactory = std::function<Result<std::shared_ptr<WindowRef>>(const WindowDefinition&)>;
  void set_window_factory(WindowFactory factory) { window_factory_ = std::move(factory); }
  Result<std::shared_ptr<WindowRef>> create_window(const WindowDefinition& definition);

  // Window events: the backend reports them, listeners (the event bus) pass
  // them on to the pages.
  using WindowEventListener = std::function<void(const std::shared_ptr<WindowRef>&, const WindowEvent&)>;
  void add_window_event_listener(WindowEventListener listener);
  void window_event(const std::shared_ptr<WindowRef>& window, const WindowEvent& event);

  // A window is asked to close (its page's close, or the desktop's close button):
  // when a page listens for that, the request goes to it and the page decides
  // (it destroys the window when done); otherwise the window closes at once.
  using CloseListenerTest = std::function<bool(const WindowRef&)>;
  void set_close_listener_test(CloseListenerTest test) { close_listener_test_ = std::move(test); }
  void request_close(const std::shared_ptr<WindowRef>& window);

 private:
  AppContext context_;
  CommandHandler handler_;
  std::vector<std::unique_ptr<Plugin>> groups_;  // each a CommandGroup
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::map<std::string, std::shared_ptr<WindowRef>, std::less<>> windows_;
  ResourceTable resources_;
  EventBus events_;
  std::optional<EndRequest> end_request_;
  std::function<void()> end_loop_;

  WindowFactory window_factory_;
  std::vector<WindowEventListener> window_event_listeners_;
  CloseListenerTest close_listener_test_;
};

// Runs the shell: builds the application with its built-in command groups and
// the builder's plug-ins, creates the configured windows when the
// loop is ready, calls the set-up hook, and returns when the last window has
// closed. Fails when the display or a builder plug-in cannot be set up. After an
// App::end_process request it does not return: the process ends as asked.
Status run(ShellBuilder builder, AppContext context);

}  // namespace quarn::shell
