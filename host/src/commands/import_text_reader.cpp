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

Status TextFileReader::reserve(std::size_t size, std::size_t keep, const std::string& path) {
  if (size <= capacity_) return ok_status();
  // The old buffer and the new one are both held while the kept bytes move.
  QUARN_TRY(counted, held_.grow_to(std::uint64_t{capacity_} + size + repaired_.capacity(), "the text of " + path));
  (void)counted;
  std::unique_ptr<char[]> grown;
#if defined(QUARN_TEST_HOOKS)
  if (test_hooks::import_read_allocation_limit == 0 || size <= test_hooks::import_read_allocation_limit)
#endif
    grown.reset(new (std::nothrow) char[size]);
  if (!grown) {
    held_.shrink_to(std::uint64_t{capacity_} + repaired_.capacity());
    return error(os::out_of_memory_error_text());
  }
  if (keep > 0) std::memcpy(grown.get(), buffer_.get(), keep);
  buffer_ = std::move(grown);
  capacity_ = size;
  held_.shrink_to(std::uint64_t{capacity_} + repaired_.capacity());
  return ok_status();
}

Result<std::optional<std::string_view>> TextFileReader::read(const std::string& path) {
  // Opening a FIFO cannot hang; it is refused below.
  auto opened = os::ReadableFile::open(path);
  if (!opened) return read_failed(std::move(opened).take_error().text);
  os::ReadableFile& file = *opened;
  if (!file.is_regular()) return std::optional<std::string_view>{};

  // One byte over the reported size lets the read that finds the end fit.
  const std::uint64_t reported = file.reported_size();
  if (reported >= SIZE_MAX) return out_of_memory();
  if (auto room = reserve(reported == 0 ? kUnknownSizeStart : reported + 1, 0, path); !room) {
    return read_failed(room.error());
  }
  std::size_t length = 0;
  while (true) {
    // The file grew while being read: keep what is there and read on.
    if (length == capacity_) {
      if (auto room = reserve(capacity_ * 2, length, path); !room) return read_failed(room.error());
    }
    auto got = file.read(buffer_.get() + length, capacity_ - length);
    if (!got) return read_failed(std::move(got).take_error().text);
    if (*got == 0) break;
    length += *got;
  }

  const std::string_view bytes(buffer_.get(), length);
  if (os::is_valid_utf8(bytes)) return std::optional<std::string_view>{bytes};
  // Each ill-formed byte becomes at most three: U+FFFD.
  const std::uint64_t repair = std::uint64_t{length} + length / 2;
  if (repair > repaired_.capacity()) {
    if (auto counted = held_.grow_to(std::uint64_t{capacity_} + repaired_.capacity() + repair, "the text of " + path);
        !counted) {
      return read_failed(counted.error());
    }
  }
  try {
    repaired_.clear();
    repaired_.reserve(length + length / 2);
    os::append_utf8_lossy(repaired_, bytes);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  held_.shrink_to(std::uint64_t{capacity_} + repaired_.capacity());
  return std::optional<std::string_view>{std::string_view(repaired_)};
}

}  // namespace quarn::commands
