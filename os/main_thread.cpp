// Running work on the main thread, built on the platform's own two pieces
// (on_main_thread and post_to_main_thread, in posix/ and win32/).
#include "os/main_thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quarn::os {

void run_on_main_thread_or_post(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  post_to_main_thread(std::move(work));
}

void run_on_main_thread_and_wait(std::function<void()> work) {
  if (on_main_thread()) {
    work();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
  };
  auto done = std::make_shared<Done>();
  post_to_main_thread([work = std::move(work), done] {
    work();
    std::lock_guard lock(done->mutex);
    done->finished = true;
    done->changed.notify_all();
  });
  std::unique_lock lock(done->mutex);
  done->changed.wait(lock, [&] { return done->finished; });
}

}  // namespace quarn::os
