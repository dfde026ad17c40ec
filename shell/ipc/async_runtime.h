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

// Threads of their own for work that may wait long on the network (update
// checks, downloads): however much of it a page starts, it waits here, never on
// the workers, which stay free for every other command. Tasks start in the
// order posted, at most `threads` at once. A lane is never destroyed: a task
// still running when the loop ends must not block the process exit.
class TaskLane {
 public:
  explicit TaskLane(std::size_t threads);
  TaskLane(const TaskLane&) = delete;
  TaskLane& operator=(const TaskLane&) = delete;

  void post(std::function<void()> task);

 private:
  struct Threads;
  Threads* threads_;
};

}  // namespace quarn::shell
