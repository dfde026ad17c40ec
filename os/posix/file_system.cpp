// Files and folders on Linux: stat(2), opendir/readdir with the listing's own
// entry types, and open(2) without blocking.
#include "os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/io_error.h"

namespace quarn::os {

// Owns one open descriptor and closes it when destroyed; copying is deleted so the descriptor is
// closed exactly once, and ReadableFile holds it through a unique_ptr so a move hands ownership
// over.
struct ReadableFile::Handle {
  explicit Handle(int opened) : fd(opened) {}
  ~Handle() { ::close(fd); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  int fd;
};

namespace {

// Each entry point checks this first, because std::string(path).c_str() stops at an embedded NUL,
// so the system call would silently act on a shorter path.
bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

FileKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return FileKind::folder;
  if (S_ISREG(mode)) return FileKind::regular;
  return FileKind::other;
}

// Closes the listing's stream on every way out of list_folder_contents, the early ListingFailure
// returns included; a null stream from a failed opendir is never closed.
class FolderHandle {
 public:
  explicit FolderHandle(DIR* dir) : dir_(dir) {}
  ~FolderHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// What an entry is, following links. The listing's own type answers for plain
// folders, files and special files; only links and unknown types cost a query.
std::optional<FileKind> entry_kind(int folder_fd, const dirent& entry) {
  switch (entry.d_type) {
    case DT_DIR: return FileKind::folder;
    case DT_REG: return FileKind::regular;
    case DT_LNK:
    case DT_UNKNOWN: break;
    default: return FileKind::other;  // FIFO, socket or device
  }
  // Flags 0 make fstatat follow links, so a link to a folder counts as a folder; a dangling link,
  // or an entry removed since it was listed, gets no kind instead of failing the whole listing.
  struct stat info {};
  if (::fstatat(folder_fd, entry.d_name, &info, 0) != 0) return std::nullopt;
  return kind_of(info.st_mode);
}

}  // namespace

std::optional<FileKind> file_kind(std::string_view path) {
  struct stat info {};
  if (has_nul(path) || ::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
  return kind_of(info.st_mode);
}

std::optional<std::uint64_t> regular_file_size(std::string_view path) {
  struct stat info {};
  if (has_nul(path) || ::stat(std::string(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::variant<FolderContents, ListingFailure> list_folder_contents(std::string_view path) {
  using Step = ListingFailure::Step;
  if (has_nul(path)) return ListingFailure{Step::open_folder, io_error_text(EINVAL)};
  const FolderHandle folder(::opendir(std::string(path).c_str()));
  if (folder.get() == nullptr) return ListingFailure{Step::open_folder, last_io_error_text()};
  const int folder_fd = ::dirfd(folder.get());

  FolderContents contents;
  struct stat info {};
  // The identity is set only when fstat succeeds; otherwise it keeps its default and the listing
  // still goes on.
  if (::fstat(folder_fd, &info) == 0) contents.identity = FolderIdentity{info.st_dev, info.st_ino};
  while (true) {
    // readdir answers null both at the end and on failure, so errno is cleared before each call
    // and only a nonzero errno after a null counts as a read failure.
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return ListingFailure{Step::read_entry, last_io_error_text()};
      break;
    }
    // The folder itself and its parent are never reported as entries.
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    contents.entries.push_back(ListedEntry{entry->d_name, entry_kind(folder_fd, *entry)});
  }
  return contents;
}

ReadableFile::ReadableFile(std::unique_ptr<Handle> handle, bool regular, std::uint64_t size)
    : handle_(std::move(handle)), regular_(regular), size_(size) {}
ReadableFile::ReadableFile(ReadableFile&&) noexcept = default;
ReadableFile& ReadableFile::operator=(ReadableFile&&) noexcept = default;
ReadableFile::~ReadableFile() = default;

Result<ReadableFile> ReadableFile::open(std::string_view path) {
  if (has_nul(path)) return error(io_error_text(EINVAL));
  // Non-blocking so that opening a FIFO cannot hang.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return error(last_io_error_text());
  auto handle = std::make_unique<Handle>(fd);
  struct stat info {};
  // The handle already owns fd, so returning here closes it.
  if (::fstat(fd, &info) != 0) return error(last_io_error_text());
  // (O_NONBLOCK does not change how a regular file reads.)
  return ReadableFile(std::move(handle), S_ISREG(info.st_mode),
                      info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0);
}

Result<std::size_t> ReadableFile::read(char* buffer, std::size_t capacity) {
  while (true) {
    // A result of 0 means the end of the data; on a pipe opened non-blocking, EAGAIN comes back as
    // an error instead of a wait, and only EINTR is retried.
    const ssize_t got = ::read(handle_->fd, buffer, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return error(last_io_error_text());
  }
}

bool path_exists(std::string_view path) {
  // F_OK checks existence only and follows links, so a dangling link reports false.
  return !has_nul(path) && ::access(std::string(path).c_str(), F_OK) == 0;
}

}  // namespace quarn::os
