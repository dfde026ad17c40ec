// The Windows side of os/main_thread.h: the main thread is the one that
// attached itself and runs the message loop; work for it travels as messages
// to a message-only window of that thread, so it also runs while a modal loop
// (a system dialog) holds the thread.
#pragma once

#include <functional>

namespace quarn::os::win32 {

// Makes the calling thread the main thread (once per process; later calls on
// the same thread do nothing). Work posted before this runs once the loop does.
void attach_main_thread();

// Queues `work` for the main thread (post_to_main_thread).
void post_to_main_loop(std::function<void()> work);

// Runs the calling thread's message loop until WM_QUIT.
void run_main_loop();

}  // namespace quarn::os::win32
