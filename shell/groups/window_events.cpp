// See window_events.h.
#include "shell/groups/window_events.h"

#include "shell/app/shell.h"
#include "shell/window/window_event_names.h"
#include "shell/window/window_ref.h"
#include "shell/events/event_bus.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/pixel_arguments.h"

namespace quarn::shell {
namespace {

// Translates window events into event-bus messages. payload_of turns each event kind into its JSON
// payload, window_event_name maps the kind to its name through the QUARN_WINDOW_EVENTS table, and
// relay_window_events installs two callbacks on the App: one emits every window event to the
// window's label, the other tells the App whether a page listens for close requests. Both
// callbacks hold a raw pointer to the App, so they must not be called after it is gone.
std::string payload_of(const WindowEvent& event) {
  switch (event.kind) {
    case WindowEvent::Kind::resized: return size_json(event.size);
    case WindowEvent::Kind::moved: return position_json(event.position);
    case WindowEvent::Kind::focus_changed: return json_bool(event.focused);
    case WindowEvent::Kind::scale_changed:
      // The scale-changed payload nests the size_json object under "size" next to the factor.
      return "{\"scaleFactor\":" + json_number(event.scale_factor) + ",\"size\":" + size_json(event.size) + "}";
    case WindowEvent::Kind::theme_changed: return json_string(event.theme);
    case WindowEvent::Kind::close_requested:
    case WindowEvent::Kind::destroyed: return "null";
  }
  // Reached only for a kind that matches no case, such as a value outside the enumeration; the
  // payload is then null.
  return "null";
}

}  // namespace

std::string_view window_event_name(WindowEvent::Kind kind) {
  switch (kind) {
#define QUARN_WINDOW_EVENT_CASE(kind, key, name) \
  case WindowEvent::Kind::kind: return name;
    QUARN_WINDOW_EVENTS(QUARN_WINDOW_EVENT_CASE)
#undef QUARN_WINDOW_EVENT_CASE
  }
  // A kind missing from the table gets an empty name.
  return {};
}

void relay_window_events(App& app) {
  App* running = &app;
  app.add_window_event_listener([running](const std::shared_ptr<WindowRef>& window, const WindowEvent& event) {
    running->events().emit_to(window->label(), std::string(window_event_name(event.kind)), payload_of(event));
  });
  // The test asks for the same name window_event_name gives when emitting, so the listened name
  // and the emitted name cannot drift apart.
  app.set_close_listener_test([running](const WindowRef& window) {
    return running->events().page_listens(window.label(), window_event_name(WindowEvent::Kind::close_requested));
  });
}

}  // namespace quarn::shell
