// An asio thread pool, created on first use and never destroyed: a task that
// still waits for a dialog when the loop ends must not block the process exit.
#include "shell/ipc/async_runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace quarn::shell {
namespace {

// Commands that wait for a child program hold a worker each; dialogs hold none.
std::size_t pool_size() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }

asio::thread_pool& pool() {
  static auto* workers = new asio::thread_pool(pool_size());
  return *workers;
}

void post_guarded(asio::thread_pool& threads, std::function<void()> task) {
  asio::post(threads, [task = std::move(task)]() {
    try {
      task();
    } catch (...) {
    }
  });
}

}  // namespace

std::size_t worker_count() { return pool_size(); }

void spawn_task(std::function<void()> task) { post_guarded(pool(), std::move(task)); }

struct TaskLane::Threads {
  explicit Threads(std::size_t count) : pool(count) {}
  asio::thread_pool pool;
};

// Never freed, as the workers' pool.
TaskLane::TaskLane(std::size_t threads) : threads_(new Threads(std::max<std::size_t>(1, threads))) {}

void TaskLane::post(std::function<void()> task) { post_guarded(threads_->pool, std::move(task)); }

}  // namespace quarn::shell
