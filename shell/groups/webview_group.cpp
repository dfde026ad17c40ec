// See webview_group.h. Every window holds one web view of the same label.
// internal_toggle_devtools opens or closes the inspector in builds made with
// QUARN_DEVTOOLS=ON and does nothing (answering null) in all others.
#include "shell/groups/webview_group.h"

#include "shell/window/window_ref.h"
#include "shell/window/window_system.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/pixel_arguments.h"
#include "shell/groups/window_options.h"
#include "shell/groups/window_target.h"

namespace quarn::shell {

// Builds the "webview" command group, each answer a lambda returning JSON text or an error.
// create_webview_window hands its arguments straight to open_window, so it shares every option
// check with the window group's create. get_all_webviews lists each open window as a pair of
// labels. The position, size and devtools answers first resolve their target through
// target_window, which fails when the named or calling window is unknown or already closed, so the
// window_system calls below only ever see an open window.
std::unique_ptr<CommandGroup> make_webview_group() {
  auto group = std::make_unique<CommandGroup>("webview");
  group->add_answer("create_webview_window", [](App& app, CommandCall& call) -> Result<std::string> {
    return open_window(app, ArgumentTaker("create_webview_window", call.arguments));
  });
  group->add_answer("get_all_webviews", [](App& app, CommandCall&) -> Result<std::string> {
    // The array is written with rapidjson into this buffer; with no open windows the answer is
    // "[]".
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartArray();
    for (const auto& window : app.windows()) {
      w.StartObject();
      w.Key("label");
      write_string(w, window->webview_label());
      w.Key("windowLabel");
      write_string(w, window->label());
      w.EndObject();
    }
    w.EndArray();
    // Built from GetString and GetSize, so the copy takes the buffer's full length.
    return std::string(buffer.GetString(), buffer.GetSize());
  });
  group->add_answer("webview_position", [](App& app, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(window, target_window(app, call, ArgumentTaker("webview_position", call.arguments)));
    return position_json(window_system::webview_position(*window));
  });
  group->add_answer("webview_size", [](App& app, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(window, target_window(app, call, ArgumentTaker("webview_size", call.arguments)));
    return size_json(window_system::webview_size(*window));
  });
  group->add_answer("internal_toggle_devtools", [](App& app, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(window, target_window(app, call, ArgumentTaker("internal_toggle_devtools", call.arguments)));
    // The answer is "null" whether or not the inspector actually changed.
    window_system::act(*window, window_system::Action::toggle_devtools);
    return std::string("null");
  });
  return group;
}

}  // namespace quarn::shell
