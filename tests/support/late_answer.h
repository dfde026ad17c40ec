// Catches the one answer a command gives later, from whichever thread, so a
// test can pump the main loop until it is there. Outlives the test's wait: an
// answer that comes after it goes into the shared box, not into a dead frame.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"

namespace quarn::testing {

class LateAnswer {
 public:
  // The callback to hand to the command.
  std::function<void(Result<std::string>)> callback() const {
    return [box = box_](Result<std::string> result) {
      std::lock_guard hold(box->lock);
      box->answer = result.ok() ? result.value() : "error: " + result.error();
      ++box->count;
    };
  }
  bool answered() const {
    std::lock_guard hold(box_->lock);
    return box_->answer.has_value();
  }
  // The JSON text, or "error: " + the error text; "no answer" before one came.
  std::string text() const {
    std::lock_guard hold(box_->lock);
    return box_->answer.value_or("no answer");
  }
  int count() const {
    std::lock_guard hold(box_->lock);
    return box_->count;
  }

 private:
  struct Box {
    std::mutex lock;
    std::optional<std::string> answer;
    int count = 0;
  };
  std::shared_ptr<Box> box_ = std::make_shared<Box>();
};

}  // namespace quarn::testing
