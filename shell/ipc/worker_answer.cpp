// See worker_answer.h.
#include "shell/ipc/worker_answer.h"

#include "shell/ipc/async_runtime.h"

namespace quarn::shell::plugins {

namespace {

void run_on_worker(CommandCall& call, std::function<Result<std::string>()> work, bool text) {
  // Shared: a task is a copyable function, a reply is not.
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  spawn_task([reply, work = std::move(work), text]() mutable {
    Result<std::string> answer = work();
    // What the work held (an open file, a downloaded package) is let go before
    // the page hears the answer, so what it does next finds it released.
    work = nullptr;
    if (!answer) {
      reply->reject(answer.error());
    } else if (text) {
      reply->resolve_text(std::move(*answer));
    } else {
      reply->resolve(std::move(*answer));
    }
  });
}

}  // namespace

void answer_on_worker(CommandCall& call, std::function<Result<std::string>()> work) {
  run_on_worker(call, std::move(work), false);
}

void answer_text_on_worker(CommandCall& call, std::function<Result<std::string>()> work) {
  run_on_worker(call, std::move(work), true);
}

}  // namespace quarn::shell::plugins
