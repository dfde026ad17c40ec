// The built-in "event" group: pages listen, unlisten and emit application
// events through the application's event bus (event_bus.h).
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

// listen {event, target?, handler} answers the listener's id (the handler);
// unlisten {event, eventId}; emit {event, payload?}; emit_to {target, event,
// payload?}. A target is a window or web view label.
std::unique_ptr<CommandGroup> make_event_group();

}  // namespace quarn::shell
