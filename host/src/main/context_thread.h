// Builds the application context on a thread of its own with an 8 MiB stack,
// while the main thread waits for it.
#pragma once

#include "shell/context/app_context.h"

namespace quarn::host {

// The body of the context-creation thread: the generated context, unchanged.
shell::AppContext context_thread_entry();

// Runs context_thread_entry on a thread named "gen-context" and returns its
// context. Does not return when the thread cannot be created or stops fatally.
shell::AppContext build_context_on_thread();

}  // namespace quarn::host
