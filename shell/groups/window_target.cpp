// See window_target.h.
#include "shell/groups/window_target.h"

#include "shell/window/window_system.h"

namespace quarn::shell {

// Resolves which window a call acts on, preferring the `label` argument over the caller's window,
// and builds the error texts for a window that is unknown or already closed.
std::string no_window_text(std::string_view label) {
  return "there is no window labelled \"" + std::string(label) + "\"";
}

std::string closed_window_text(std::string_view label) {
  return "the window \"" + std::string(label) + "\" is closed";
}

Result<std::shared_ptr<WindowRef>> target_window(App& app, const CommandCall& call, const ArgumentTaker& args) {
  QUARN_TRY(label, args.optional_string("label"));
  std::shared_ptr<WindowRef> window = label ? app.window(*label) : call.window;
  // With a label the error names it; without one, a call from no known window gets a generic
  // error.
  if (!window) return error(label ? no_window_text(*label) : std::string("the calling window is unknown"));
  // A window that closed while the call travelled: nothing to act on.
  if (!window_system::is_open(*window)) return error(closed_window_text(window->label()));
  return window;
}

}  // namespace quarn::shell
