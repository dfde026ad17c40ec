// A reply sink for tests: records the one answer and lets a test wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <rapidjson/document.h>

#include "shell/ipc/call_arguments.h"
#include "shell/ipc/command_call.h"

namespace quarn::testing {

struct Answer {
  bool ok = false;
  std::string payload;
};

class RecordingSink final : public shell::Reply::Sink {
 public:
  void deliver(shell::Answer answer) override {
    std::lock_guard lock(mutex_);
    ++count_;
    // Bytes shared with their owner are copied: the test reads them after the owner may have gone.
    if (answer.keep) answer.payload.assign(reinterpret_cast<const char*>(answer.shared.data()), answer.shared.size());
    answer_ = Answer{answer.ok(), std::move(answer.payload)};
    changed_.notify_all();
  }

  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return answer_.has_value(); });
    return answer_;
  }
  int count() {
    std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

// A call with JSON arguments (text) and a recording reply.
inline shell::CommandCall json_call(std::string name, const std::string& args_json,
                                    const std::shared_ptr<RecordingSink>& sink) {
  auto doc = shell::parse_call_arguments(name, args_json);
  if (!doc) doc = rapidjson::Document();
  return shell::CommandCall{std::move(name), std::move(*doc), nullptr, shell::Reply(sink)};
}

}  // namespace quarn::testing
