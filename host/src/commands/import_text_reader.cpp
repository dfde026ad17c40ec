#include "host/src/commands/import_text_reader.h"

#include <cstring>
#include <new>

#include "os/file_system.h"
#include "os/io_error.h"
#include "os/utf8.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
std::size_t import_read_allocation_limit = 0;
}  // namespace test_hooks
#endif

namespace {

// Files that report no size (those of /proc, for one) start with this much.
constexpr std::size_t kUnknownSizeStart = 64 * 1024;

Error read_failed(std::string io_error) { return error(std::string(kReadFileFailedPrefix) + std::move(io_error)); }
Error out_of_memory() { return read_failed(os::out_of_memory_error_text()); }

}  // namespace

bool TextFileReader::reserve(std::size_t size) {
  if (size <= capacity_) return true;
#if defined(QUARN_TEST_HOOKS)
  if (test_hooks::import_read_allocation_limit != 0 && size > test_hooks::import_read_allocation_limit) return false;
#endif
  std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
  if (!grown) return false;
  buffer_ = std::move(grown);
  capacity_ = size;
  return true;
}

Result<std::optional<std::string_view>> TextFileReader::read(const std::string& path) {
  // Opening a FIFO cannot hang; it is refused below.
  auto opened = os::ReadableFile::open(path);
  if (!opened) return read_failed(std::move(opened).take_error().text);
  os::ReadableFile& file = *opened;
  if (!file.is_regular()) return std::optional<std::string_view>{};

  // One byte over the reported size lets the read that finds the end fit.
  const std::uint64_t reported = file.reported_size();
  if (reported == 0 ? !reserve(kUnknownSizeStart) : (reported >= SIZE_MAX || !reserve(reported + 1))) {
    return out_of_memory();
  }
  std::size_t length = 0;
  while (true) {
    if (length == capacity_) {
      // The file grew while being read: keep what is there and read on.
      std::unique_ptr<char[]> old = std::move(buffer_);
      const std::size_t old_capacity = capacity_;
      capacity_ = 0;
      if (!reserve(old_capacity * 2)) {
        buffer_ = std::move(old);
        capacity_ = old_capacity;
        return out_of_memory();
      }
      std::memcpy(buffer_.get(), old.get(), length);
    }
    auto got = file.read(buffer_.get() + length, capacity_ - length);
    if (!got) return read_failed(std::move(got).take_error().text);
    if (*got == 0) break;
    length += *got;
  }

  const std::string_view bytes(buffer_.get(), length);
  if (os::is_valid_utf8(bytes)) return std::optional<std::string_view>{bytes};
  try {
    repaired_.clear();
    repaired_.reserve(length + length / 2);
    os::append_utf8_lossy(repaired_, bytes);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  return std::optional<std::string_view>{std::string_view(repaired_)};
}

}  // namespace quarn::commands
