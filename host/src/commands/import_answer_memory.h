// An import's answer counted against the memory budget for pages' data while
// it is built: the budget makes room before the answer's text grows, so an
// import larger than the budget allows is refused before it is held.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/resources/memory_budget.h"

namespace quarn::commands {

class ImportAnswerMemory {
 public:
  // Before a record of these texts is appended to `out`: counts what `out`
  // will hold (its old buffer and its new one while it grows) and makes it
  // that large. Fails with "读取文件失败: " + the budget's refusal.
  Status make_room(std::string& out, std::string_view relative_path, std::string_view name,
                   std::string_view content);
  // Before an answer of exactly `size` bytes is made at once.
  Status count(std::size_t size);

 private:
  shell::MemoryCharge held_;
};

}  // namespace quarn::commands
