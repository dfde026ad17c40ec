// See page_events.h.
#include "shell/groups/page_events.h"

namespace quarn::shell {
namespace {

// Held in a function-local static, so it is built on first use and starts empty.
PageEventSink& sink() {
  static PageEventSink held;
  return held;
}

}  // namespace

// Events are dropped while no sink is set.
void emit_to_pages(App&, std::string_view event, std::string payload_json) {
  if (sink()) sink()(event, payload_json);
}

void set_page_event_sink(PageEventSink new_sink) { sink() = std::move(new_sink); }

}  // namespace quarn::shell
