// The shell's asynchronous task run time: worker threads for the commands that
// run outside the call. Tasks are detached; nothing waits for them.
#pragma once

#include <cstddef>
#include <functional>

namespace quarn::shell {

// Runs `task` on a worker thread. An exception escaping the task is swallowed
// there (the call it carried still gets its answer when its reply is dropped).
void spawn_task(std::function<void()> task);

// How many tasks can run at once.
std::size_t worker_count();

}  // namespace quarn::shell
