// Hands work to the GTK main thread, where every GTK and WebKit call belongs.
#pragma once

#include <functional>

namespace quarn::shell {

// On the main thread (the thread that owns the default main context): runs `fn`
// now. Elsewhere: queues it on the default main context.
void run_on_main_thread(std::function<void()> fn);

}  // namespace quarn::shell
