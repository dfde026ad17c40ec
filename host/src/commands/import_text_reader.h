// Reads a file whole for import and decodes it as UTF-8 (U+FFFD for each
// maximal ill-formed subpart; a BOM stays as U+FEFF; nothing else converted).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/resources/memory_budget.h"

namespace quarn::commands {

inline constexpr std::string_view kReadFileFailedPrefix = "读取文件失败: ";

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
// When non-zero, a read buffer larger than this fails as if memory ran out.
extern std::size_t import_read_allocation_limit;
}  // namespace test_hooks
#endif

// One reader serves a whole import: its buffer is kept and reused across files,
// and counted against the memory budget for pages' data while it is.
class TextFileReader {
 public:
  // The decoded text of the regular file at `path`, valid until the next read;
  // none when `path` is not a regular file (a FIFO or device would block or
  // never end). Fails with "读取文件失败: " + the I/O error text.
  Result<std::optional<std::string_view>> read(const std::string& path);

 private:
  // A buffer of at least `size` bytes; `keep` bytes of the old one are kept.
  Status reserve(std::size_t size, std::size_t keep, const std::string& path);

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::string repaired_;
  shell::MemoryCharge held_;
};

}  // namespace quarn::commands
