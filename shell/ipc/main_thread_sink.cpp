// Marshals each answer to the main thread together with the deliverer, so the
// WebKit references it holds are released there too.
#include "shell/ipc/main_thread_sink.h"

#include "os/main_thread.h"

namespace quarn::shell {

void MainThreadSink::deliver(Answer answer) {
  if (!deliver_) return;
  os::run_on_main_thread_or_post(
      [fn = std::move(deliver_), answer = std::move(answer)]() mutable { fn(std::move(answer)); });
  deliver_ = nullptr;
}

MainThreadSink::~MainThreadSink() {
  if (deliver_) deliver({Answer::Kind::error, std::string(kUnansweredText)});
}

}  // namespace quarn::shell
