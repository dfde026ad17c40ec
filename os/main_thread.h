// Running work on the thread of the GTK event loop from a worker thread, and
// waiting for it, without deadlocking when the caller already is that thread.
#pragma once

#include <functional>

namespace quarn::os {

// True on the thread that currently runs (owns) the default main context.
bool on_main_thread();

// Queues `work` on the default main context and returns at once. Always
// queues, also when no loop is running yet: GTK is never touched off the loop.
void post_to_main_thread(std::function<void()> work);

// On the main thread: runs `work` now. Elsewhere: queues it as
// post_to_main_thread does and returns at once.
void run_on_main_thread_or_post(std::function<void()> work);

// Runs `work` on the main thread and returns when it has returned; runs it
// directly when called on the main thread.
void run_on_main_thread_and_wait(std::function<void()> work);

}  // namespace quarn::os
