// See window_group.h. Arguments besides `label`: set_title {title},
// set_always_on_top {alwaysOnTop}, set_size {size}, set_min_size {size | null},
// set_position {position}, monitor_from_point {point}, create {options}
// (sizes and positions: pixel_arguments.h; options: window_options.h).
// Sizes and positions are answered in physical pixels.
#include "shell/groups/window_group.h"

#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/pixel_arguments.h"
#include "shell/groups/window_events.h"
#include "shell/groups/window_options.h"
#include "shell/groups/window_target.h"

namespace quarn::shell {
namespace {

namespace ws = window_system;
using Window = std::shared_ptr<WindowRef>;
// A command on its target window: the answer as JSON text.
using WindowCommand = std::function<Result<std::string>(App&, const Window&, const ArgumentTaker&)>;

// Builds the "window" command group. Most commands go through add_on_window, which wraps a body
// taking the already resolved target: it makes an ArgumentTaker named after the command, resolves
// the window with target_window and returns that error unchanged if it fails. add_state and
// add_action build two families of such bodies from name tables, answering a boolean or "null".
// Commands that need no window (window list, monitors, cursor position, create) use add_answer
// directly. Joining the group also connects window events to the event bus.
void add_on_window(CommandGroup& group, const std::string& name, WindowCommand body) {
  // name is captured by value and body moved in, because the lambda is kept by the group long
  // after this call returns.
  group.add_answer(name, [name, body = std::move(body)](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args(name, call.arguments);
    QUARN_TRY(window, target_window(app, call, args));
    return body(app, window, args);
  });
}

// Answers JSON true or false for the asked state of the target window at the moment of the call.
void add_state(CommandGroup& group, const std::string& name, ws::State state) {
  add_on_window(group, name, [state](App&, const Window& window, const ArgumentTaker&) -> Result<std::string> {
    return json_bool(ws::state(*window, state));
  });
}

// Performs the action and answers "null"; the action's own outcome is not reported back.
void add_action(CommandGroup& group, const std::string& name, ws::Action action) {
  add_on_window(group, name, [action](App&, const Window& window, const ArgumentTaker&) -> Result<std::string> {
    ws::act(*window, action);
    return std::string("null");
  });
}

// The size of the monitor the window is on, used to bound requested sizes; nullopt when the window
// system reports no monitor, and then no screen size is passed on.
std::optional<PhysicalSize> screen_of(const WindowRef& window) {
  const auto monitor = ws::current_monitor(window);
  if (!monitor) return std::nullopt;
  return monitor->size;
}

}  // namespace

std::unique_ptr<CommandGroup> make_window_group() {
  auto group = std::make_unique<CommandGroup>("window");
  CommandGroup& g = *group;
  // relay_window_events runs when the group joins an application, so window events reach the bus
  // once this group is registered.
  g.on_join(relay_window_events);

  g.add_answer("get_all_windows", [](App& app, CommandCall&) -> Result<std::string> {
    std::vector<std::string> labels;
    // Labels come in the order app.windows() yields them.
    for (const auto& window : app.windows()) labels.push_back(window->label());
    return json_string_list(labels);
  });

  // Queries.
  add_on_window(g, "scale_factor", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return json_number(ws::scale_factor(*w));
  });
  add_on_window(g, "inner_position", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return position_json(ws::inner_position(*w));
  });
  add_on_window(g, "outer_position", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return position_json(ws::outer_position(*w));
  });
  add_on_window(g, "inner_size", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return size_json(ws::inner_size(*w));
  });
  add_on_window(g, "outer_size", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return size_json(ws::outer_size(*w));
  });
  add_on_window(g, "title", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return json_string(ws::title(*w));
  });
  add_on_window(g, "theme", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return json_string(ws::theme(*w));
  });
  add_on_window(g, "current_monitor", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    return monitor_json(ws::current_monitor(*w));
  });
  g.add_answer("primary_monitor", [](App&, CommandCall&) -> Result<std::string> {
    return monitor_json(ws::primary_monitor());
  });
  g.add_answer("available_monitors", [](App&, CommandCall&) -> Result<std::string> {
    return monitors_json(ws::available_monitors());
  });
  add_on_window(g, "monitor_from_point", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    // The point is read with the target window's scale factor, so the calling window affects the
    // conversion even though the answer may be any monitor.
    QUARN_TRY(point, take_position(args, "point", ws::scale_factor(*w)));
    return monitor_json(ws::monitor_from_point(point));
  });
  g.add_answer("cursor_position", [](App&, CommandCall&) -> Result<std::string> {
    return position_json(ws::cursor_position());
  });
  // Each pair becomes one command answering JSON true or false; a new state needs only a new entry
  // here.
  const std::pair<const char*, ws::State> states[] = {
      {"is_always_on_top", ws::State::always_on_top}, {"is_closable", ws::State::closable},
      {"is_decorated", ws::State::decorated},         {"is_enabled", ws::State::enabled},
      {"is_focused", ws::State::focused},             {"is_fullscreen", ws::State::fullscreen},
      {"is_maximizable", ws::State::maximizable},     {"is_maximized", ws::State::maximized},
      {"is_minimizable", ws::State::minimizable},     {"is_minimized", ws::State::minimized},
      {"is_resizable", ws::State::resizable},         {"is_visible", ws::State::visible},
  };
  for (const auto& [name, state] : states) add_state(g, name, state);

  // Actions.
  const std::pair<const char*, ws::Action> actions[] = {
      {"minimize", ws::Action::minimize}, {"unminimize", ws::Action::unminimize},
      {"maximize", ws::Action::maximize}, {"toggle_maximize", ws::Action::toggle_maximize},
      {"show", ws::Action::show},         {"set_focus", ws::Action::focus},
      {"destroy", ws::Action::destroy},
  };
  // The names are command names, not enum names: "set_focus" maps to Action::focus.
  for (const auto& [name, action] : actions) add_action(g, name, action);
  // What a double click on a page's own title bar does: only where the window may change size.
  add_on_window(g, "internal_toggle_maximize", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    // Both states are read at call time; a window that is not resizable or not maximizable ignores
    // the double click and still answers null.
    if (ws::state(*w, ws::State::resizable) && ws::state(*w, ws::State::maximizable)) {
      ws::act(*w, ws::Action::toggle_maximize);
    }
    return std::string("null");
  });
  add_on_window(g, "close", [](App& app, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    // Unlike destroy, which acts at once through ws::act, close goes through the App so a page
    // listening for the close request gets to decide.
    app.request_close(w);
    return std::string("null");
  });
  add_on_window(g, "set_title", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    // A missing or non-string title returns the taker's error before the window is touched.
    QUARN_TRY(title, args.string("title"));
    ws::set_title(*w, title);
    return std::string("null");
  });
  add_on_window(g, "set_always_on_top", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    QUARN_TRY(on_top, args.boolean("alwaysOnTop"));
    ws::set_always_on_top(*w, on_top);
    return std::string("null");
  });
  add_on_window(g, "set_size", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    // The size is converted with the window's scale factor and bounded by the size of the monitor
    // the window is on.
    QUARN_TRY(size, take_size(args, "size", ws::scale_factor(*w), screen_of(*w)));
    ws::set_size(*w, size);
    return std::string("null");
  });
  add_on_window(g, "set_min_size", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    // given is the raw value under "size", or a null pointer when the key is absent.
    QUARN_TRY(given, args.value("size"));
    // Only an explicit JSON null clears the minimum size; an absent key falls through to take_size
    // like any other value.
    if (given != nullptr && given->IsNull()) {
      ws::set_min_size(*w, std::nullopt);
      return std::string("null");
    }
    QUARN_TRY(size, take_size(args, "size", ws::scale_factor(*w), screen_of(*w)));
    ws::set_min_size(*w, size);
    return std::string("null");
  });
  add_on_window(g, "set_position", [](App&, const Window& w, const ArgumentTaker& args) -> Result<std::string> {
    // Positions are converted with the window's scale factor; unlike sizes, no screen bound is
    // passed.
    QUARN_TRY(position, take_position(args, "position", ws::scale_factor(*w)));
    ws::set_position(*w, position);
    return std::string("null");
  });
  add_on_window(g, "start_dragging", [](App&, const Window& w, const ArgumentTaker&) -> Result<std::string> {
    // A failure to start dragging is returned as the error; on success the value is unused and the
    // answer is "null".
    QUARN_TRY(started, ws::start_dragging(*w));
    (void)started;
    return std::string("null");
  });
  g.add_answer("create", [](App& app, CommandCall& call) -> Result<std::string> {
    // Same path as the webview group's create_webview_window, so both commands accept exactly the
    // same options.
    return open_window(app, ArgumentTaker("create", call.arguments));
  });
  return group;
}

}  // namespace quarn::shell
