// The answer side of a page's call: whatever thread answers, the answer reaches
// the page on the main thread, exactly once, also when the reply is dropped.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/ipc/command_call.h"

namespace quarn::shell {

// What a call dropped without an answer rejects with.
inline constexpr std::string_view kUnansweredText = "internal error: the command ended without an answer";

// Counts a large answer against the memory budget (memory_budget.h), or turns
// it into the budget's refusal when it does not fit.
void charge_large_answer(Answer& answer);

class MainThreadSink final : public Reply::Sink {
 public:
  // `deliver` runs once, on the main thread, and is destroyed there.
  using Deliver = std::function<void(Answer answer)>;
  explicit MainThreadSink(Deliver deliver) : deliver_(std::move(deliver)) {}
  MainThreadSink(const MainThreadSink&) = delete;
  MainThreadSink& operator=(const MainThreadSink&) = delete;
  ~MainThreadSink() override;

  void deliver(Answer answer) override;

 private:
  Deliver deliver_;
};

}  // namespace quarn::shell
