// Files and folders on Windows: metadata through a handle opened with backup
// semantics (links followed, folders included), FindFirstFileExW listings,
// CreateFileW with every sharing mode for reads.
#include "os/file_system.h"

#include <windows.h>

#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {

// Owns the handle behind a ReadableFile and closes it when destroyed. ReadableFile::open builds
// one only from a handle that CreateFileW returned as valid.
struct ReadableFile::Handle {
  explicit Handle(HANDLE opened) : file(opened) {}
  ~Handle() { CloseHandle(file); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE file;
};

namespace {

// Every sharing mode, so an open here does not fail just because another program holds the file
// open, and does not stop it from writing, renaming or deleting meanwhile.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Both INVALID_HANDLE_VALUE and null count as no handle, so either kind of failed open is never
// closed.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::string invalid_name_text() { return io_error_text(ERROR_INVALID_NAME); }

// A handle for metadata only: no access to the contents, folders allowed,
// links followed to their target.
HANDLE open_for_metadata(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// None when the call fails; the thread's last error is left as the failure set it.
std::optional<BY_HANDLE_FILE_INFORMATION> metadata_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  return info;
}

// The directory attribute decides first; otherwise GetFileType tells a disk file (regular) from a
// device or pipe (other).
FileKind kind_of(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::folder;
  return GetFileType(handle) == FILE_TYPE_DISK ? FileKind::regular : FileKind::other;
}

std::wstring listing_pattern(std::wstring pattern) {
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  return pattern + L'*';
}

// Only the exact names . and .. match, so .git or ..x are kept. name[2] is read only after name[1]
// proved to be a dot, so no read passes the terminator.
bool is_dot_or_dot_dot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

}  // namespace

// None for an empty or unconvertible path, an object that cannot be opened (missing, denied, a
// link whose target is gone), or metadata that cannot be read.
std::optional<FileKind> file_kind(std::string_view path) {
  const auto wide = win32::to_system_path(path);
  if (!wide || wide->empty()) return std::nullopt;
  const OwnedHandle handle(open_for_metadata(*wide));
  if (!handle.valid()) return std::nullopt;
  const auto info = metadata_of(handle.get());
  if (!info) return std::nullopt;
  return kind_of(handle.get(), *info);
}

std::optional<std::uint64_t> regular_file_size(std::string_view path) {
  const auto wide = win32::to_system_path(path);
  if (!wide || wide->empty()) return std::nullopt;
  const OwnedHandle handle(open_for_metadata(*wide));
  if (!handle.valid()) return std::nullopt;
  const auto info = metadata_of(handle.get());
  if (!info || kind_of(handle.get(), *info) != FileKind::regular) return std::nullopt;
  // The two 32-bit halves are joined: high 1 and low 5 give 4294967301.
  return (std::uint64_t{info->nFileSizeHigh} << 32) | info->nFileSizeLow;
}

std::variant<FolderContents, ListingFailure> list_folder_contents(std::string_view path) {
  using Step = ListingFailure::Step;
  const auto wide = win32::to_system_path(path);
  if (!wide) return ListingFailure{Step::open_folder, invalid_name_text()};

  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(listing_pattern(*wide).c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  FolderContents contents;
  if (search == INVALID_HANDLE_VALUE) {
    // A drive root holds no "." or "..": an empty one finds nothing at all.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return ListingFailure{Step::open_folder, last_io_error_text()};
  } else {
    struct SearchCloser {
      HANDLE search;
      ~SearchCloser() { FindClose(search); }
    } closer{search};
    // The first entry already sits in found, so each pass handles the current entry before
    // FindNextFileW fetches the next. ERROR_NO_MORE_FILES is the normal end; any other error fails
    // the whole listing.
    while (true) {
      if (!is_dot_or_dot_dot(found.cFileName)) {
        // The kind stays none when a link's target cannot be opened.
        ListedEntry entry{win32::from_wide(found.cFileName), std::nullopt};
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
          // A link or junction: what it leads to decides, if anything.
          entry.kind = file_kind(path_join(path, entry.name));
        } else {
          entry.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::folder : FileKind::regular;
        }
        contents.entries.push_back(std::move(entry));
      }
      if (!FindNextFileW(search, &found)) {
        if (GetLastError() == ERROR_NO_MORE_FILES) break;
        return ListingFailure{Step::read_entry, last_io_error_text()};
      }
    }
  }
  // The identity is the volume serial number plus the 64-bit file index (high 2, low 7 give
  // 8589934599). When this second open fails, the listing still succeeds without it.
  const OwnedHandle folder(open_for_metadata(*wide));
  if (folder.valid()) {
    if (const auto info = metadata_of(folder.get())) {
      contents.identity = FolderIdentity{info->dwVolumeSerialNumber,
                                         (std::uint64_t{info->nFileIndexHigh} << 32) | info->nFileIndexLow};
    }
  }
  return contents;
}

ReadableFile::ReadableFile(std::unique_ptr<Handle> handle, bool regular, std::uint64_t size)
    : handle_(std::move(handle)), regular_(regular), size_(size) {}
ReadableFile::ReadableFile(ReadableFile&&) noexcept = default;
ReadableFile& ReadableFile::operator=(ReadableFile&&) noexcept = default;
ReadableFile::~ReadableFile() = default;

Result<ReadableFile> ReadableFile::open(std::string_view path) {
  const auto wide = win32::to_system_path(path);
  if (!wide) return error(invalid_name_text());
  const HANDLE file = CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return error(last_io_error_text());
  // The file is wrapped before the metadata call so an early return still closes it. The error
  // text at the next step is built before the wrapper's destructor runs, so CloseHandle cannot
  // overwrite the last error.
  auto handle = std::make_unique<Handle>(file);
  const auto info = metadata_of(file);
  if (!info) return error(last_io_error_text());
  const bool regular = kind_of(file, *info) == FileKind::regular;
  LARGE_INTEGER size{};
  // Only a regular file whose size query gives a positive value reports a size; devices, pipes and
  // failed queries report 0.
  const std::uint64_t reported = regular && GetFileSizeEx(file, &size) && size.QuadPart > 0
                                     ? static_cast<std::uint64_t>(size.QuadPart)
                                     : 0;
  return ReadableFile(std::move(handle), regular, reported);
}

Result<std::size_t> ReadableFile::read(char* buffer, std::size_t capacity) {
  constexpr std::size_t kMostPerCall = 1u << 30;
  DWORD got = 0;
  // Each call is capped at 1 GiB so the count fits a DWORD: a 3 GiB capacity asks for 1073741824
  // bytes, and the caller reads again for the rest.
  const auto wanted = static_cast<DWORD>(capacity < kMostPerCall ? capacity : kMostPerCall);
  if (!ReadFile(handle_->file, buffer, wanted, &got, nullptr)) {
    // A pipe whose writer has gone has simply ended.
    if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
    return error(last_io_error_text());
  }
  return std::size_t{got};
}

// Only asks for attributes and opens no handle; an empty or unconvertible path counts as missing.
bool path_exists(std::string_view path) {
  const auto wide = win32::to_system_path(path);
  return wide && !wide->empty() && GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace quarn::os
