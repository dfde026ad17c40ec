#include "host/src/commands/import_text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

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

Error read_failed(int errno_value) {
  return error(std::string(kReadFileFailedPrefix) + os::io_error_text(errno_value));
}

class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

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
  if (path.find('\0') != std::string::npos) return read_failed(EINVAL);
  // Non-blocking so that opening a FIFO cannot hang; it is refused below.
  const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return read_failed(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return read_failed(errno);
  if (!S_ISREG(info.st_mode)) return std::optional<std::string_view>{};

  // One byte over the reported size lets the read that finds the end fit.
  const std::size_t reported = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;
  if (reported == 0 ? !reserve(kUnknownSizeStart) : (reported == SIZE_MAX || !reserve(reported + 1))) {
    return read_failed(ENOMEM);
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
        return read_failed(ENOMEM);
      }
      std::memcpy(buffer_.get(), old.get(), length);
    }
    const ssize_t got = ::read(file.get(), buffer_.get() + length, capacity_ - length);
    if (got < 0) {
      if (errno == EINTR) continue;
      return read_failed(errno);
    }
    if (got == 0) break;
    length += static_cast<std::size_t>(got);
  }

  const std::string_view bytes(buffer_.get(), length);
  if (os::is_valid_utf8(bytes)) return std::optional<std::string_view>{bytes};
  try {
    repaired_.clear();
    repaired_.reserve(length + length / 2);
    os::append_utf8_lossy(repaired_, bytes);
  } catch (const std::bad_alloc&) {
    return read_failed(ENOMEM);
  }
  return std::optional<std::string_view>{std::string_view(repaired_)};
}

}  // namespace quarn::commands
