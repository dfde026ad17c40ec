#include "os/main_thread.h"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quarn::os {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void post_to_main_thread(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: invoke runs the work on
  // the calling thread when no loop holds the context, and GTK must not run there.
  auto* heap_work = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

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
