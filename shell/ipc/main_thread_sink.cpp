// Marshals each answer to the main thread together with the deliverer, so the
// WebKit references it holds are released there too.
#include "shell/ipc/main_thread_sink.h"

#include "os/main_thread.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/resources/resource_limits.h"

namespace quarn::shell {

// Every answer passes here once, so this is where a large one starts to count
// against the memory budget, for itself and the copies the way to the page
// makes of it (resource_limits.h); the charge travels with its payload until
// the page has it. One that does not fit is answered with the refusal instead
// and its memory given back at once.
void charge_large_answer(Answer& answer) {
  if (answer.kind == Answer::Kind::error) return;
  const std::uint64_t size = answer.kind == Answer::Kind::bytes ? answer.bytes().size() : answer.payload.size();
  if (size < limits::kLargeAnswerBytes) return;
  using namespace resource_limits;
  const std::uint64_t copies = answer.kind == Answer::Kind::json ? kJsonAnswerCopies
                               : answer.kind == Answer::Kind::text ? kTextAnswerCopies
                               : answer.keep                       ? kSharedBytesAnswerCopies
                                                                   : kBytesAnswerCopies;
  if (auto charged = answer.charge.grow_to(copies * size, "an answer of " + memory_size_text(size)); !charged) {
    answer = Answer{Answer::Kind::error, std::move(charged).take_error().text};
  }
}

void MainThreadSink::deliver(Answer answer) {
  if (!deliver_) return;
  charge_large_answer(answer);
  // Shared: the posted task is a copyable function, an answer is not.
  os::run_on_main_thread_or_post([fn = std::move(deliver_), answer = std::make_shared<Answer>(std::move(answer))]() {
    fn(std::move(*answer));
  });
  deliver_ = nullptr;
}

MainThreadSink::~MainThreadSink() {
  if (deliver_) deliver({Answer::Kind::error, std::string(kUnansweredText)});
}

}  // namespace quarn::shell
