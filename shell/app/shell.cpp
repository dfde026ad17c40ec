// The platform-neutral half of the shell: the builder and the running
// application's registries of plug-ins and windows.
#include "shell/app/shell.h"

#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "shell/app/command_group.h"

namespace quarn::shell {

// Plug-ins are only stored here, in the order given, and nothing is initialised; a later call adds
// another rather than replacing one.
ShellBuilder& ShellBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

// One hook is kept: a second call replaces the first. The same holds for invoke_handler and bridge
// below.
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ShellBuilder& ShellBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::bridge(BridgeFactory factory) {
  bridge_ = std::move(factory);
  return *this;
}

App::App(AppContext context, CommandHandler handler)
    : context_(std::move(context)), handler_(std::move(handler)) {}

Status App::add_plugin(std::unique_ptr<Plugin> plugin) {
  if (!plugin) return error("plugin is missing");
  const std::string name(plugin->name());
  // Both registries are checked, so a plug-in can never share a name with a built-in group. A
  // duplicate is refused before its initialise runs.
  if (find_plugin(name) || find_group(name)) return error("plugin " + name + " is already registered");
  // Initialise runs before the plug-in is stored. On failure the unique_ptr destroys it here, and
  // the application never lists it.
  if (auto started = plugin->initialise(*this); !started) {
    return error("plugin " + name + " failed to initialise: " + started.error());
  }
  plugins_.push_back(std::move(plugin));
  return ok_status();
}

Plugin* App::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) return plugin.get();
  }
  return nullptr;
}

Status App::add_group(std::unique_ptr<CommandGroup> group) {
  if (!group) return error("command group is missing");
  const std::string name(group->name());
  if (find_group(name) || find_plugin(name)) return error("command group " + name + " is already registered");
  // A group's initialise failure is returned unchanged, whereas add_plugin prefixes it with the
  // plug-in's name.
  if (auto started = group->initialise(*this); !started) return started;
  groups_.push_back(std::move(group));
  return ok_status();
}

CommandGroup* App::find_group(std::string_view name) const {
  for (const auto& group : groups_) {
    // The cast holds because add_group, which takes only a CommandGroup, is the sole way into
    // groups_.
    if (group->name() == name) return static_cast<CommandGroup*>(group.get());
  }
  return nullptr;
}

Plugin* App::command_target(std::string_view name) const {
  // Names are unique across both lists, since both add functions check both, so at most one of
  // these lookups can find anything.
  if (CommandGroup* group = find_group(name)) return group;
  return find_plugin(name);
}

std::shared_ptr<WindowRef> App::window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<WindowRef>> App::windows() const {
  std::vector<std::shared_ptr<WindowRef>> all;
  all.reserve(windows_.size());
  // The map is ordered by label, so windows come back sorted by label, not in the order they
  // opened.
  for (const auto& [label, window] : windows_) all.push_back(window);
  return all;
}

Status App::register_window(std::shared_ptr<WindowRef> window) {
  const std::string& label = window->label();
  // The duplicate check comes before open_owner, so a refused window never gets an owner entry in
  // the resource table.
  if (windows_.contains(label)) return error("a window labelled \"" + label + "\" already exists");
  resources_.open_owner(window.get());
  windows_.emplace(label, std::move(window));
  return ok_status();
}

void App::forget_window(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return;
  // The shared_ptr is moved out before erase so the WindowRef stays alive through release_owner,
  // even when the map held the last reference.
  const std::shared_ptr<WindowRef> window = std::move(found->second);
  windows_.erase(found);
  resources_.release_owner(window.get());
}

void App::end_process(int code, std::function<void()> then) {
  // A later request is dropped entirely, its `then` included.
  if (end_request_) return;
  end_request_ = EndRequest{code, std::move(then)};
  // Before run() sets the loop ender, the request is only recorded.
  if (end_loop_) end_loop_();
}

Result<std::shared_ptr<WindowRef>> App::create_window(const WindowDefinition& definition) {
  // The factory is installed by run(), so any call before that fails.
  if (!window_factory_) return error("windows cannot be opened before the application runs");
  return window_factory_(definition);
}

void App::add_window_event_listener(WindowEventListener listener) {
  window_event_listeners_.push_back(std::move(listener));
}

void App::window_event(const std::shared_ptr<WindowRef>& window, const WindowEvent& event) {
  for (const auto& listener : window_event_listeners_) listener(window, event);
}

void App::request_close(const std::shared_ptr<WindowRef>& window) {
  // A null window or one that is no longer open is ignored, so repeated close requests do nothing.
  if (!window || !window_system::is_open(*window)) return;
  // When a page listens, only close_requested is sent and the window stays open until that page
  // destroys it.
  if (close_listener_test_ && close_listener_test_(*window)) {
    window_event(window, WindowEvent(WindowEvent::Kind::close_requested));
    return;
  }
  window_system::act(*window, window_system::Action::destroy);
}

}  // namespace quarn::shell
