// Replacing a file's content on Windows: the bytes go to a new file in the same
// folder, which is flushed and then takes the old file's place with
// ReplaceFileW (the old file's attributes and security stay) or, where there
// was none, with MoveFileExW.
#include "os/file_replace.h"

#include <windows.h>

#include <random>

#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

// Gives up finding a free name after this many tries: something else is
// filling the folder with our names.
constexpr int kNameAttempts = 64;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error failure(DWORD code) { return error(io_error_text(static_cast<int>(code))); }

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // 0, or the error of closing.
  DWORD close() {
    DWORD failed = 0;
    if (valid() && !CloseHandle(handle_)) failed = GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return failed;
  }

 private:
  HANDLE handle_;
};

// The file a link leads to, so that the link stays and its file is replaced;
// `path` itself when it is no link or leads nowhere yet.
std::wstring followed(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  const OwnedHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return path;
  std::wstring target(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file.get(), target.data(), static_cast<DWORD>(target.size()), 0);
  if (length >= target.size()) {
    target.resize(length);
    length = GetFinalPathNameByHandleW(file.get(), target.data(), static_cast<DWORD>(target.size()), 0);
  }
  if (length == 0 || length >= target.size()) return path;
  target.resize(length);
  return target;
}

// 0 when all of `bytes` went out, else the error of the failed write.
DWORD write_all(HANDLE file, std::string_view bytes) {
  constexpr std::size_t kMostPerCall = 1u << 30;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(bytes.size() < kMostPerCall ? bytes.size() : kMostPerCall);
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

// A new, empty file beside `target` under a name nobody uses.
Result<HANDLE> create_new_file(const std::wstring& target, std::wstring& name_out) {
  const std::string text = win32::from_wide(target);
  const std::string folder(path_parent(text, PathStyle::windows).value_or(""));
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".export-";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
    name += ".part";
    std::wstring path = win32::to_wide(folder.empty() ? name : path_join(folder, name, PathStyle::windows));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      name_out = std::move(path);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return failure(GetLastError());
  }
  return failure(ERROR_FILE_EXISTS);
}

}  // namespace

Status replace_file_contents(const std::string& path, std::string_view bytes) {
  const auto wide = win32::to_system_path(path);
  if (!wide || wide->empty()) return failure(ERROR_INVALID_NAME);
  const std::wstring target = followed(*wide);

  // An existing file must be one the caller may write; a device or pipe has no
  // content to keep and is written in place.
  bool exists = false;
  {
    OwnedHandle old(CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!old.valid()) {
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return failure(code);
    } else if (GetFileType(old.get()) != FILE_TYPE_DISK) {
      const DWORD write_failure = write_all(old.get(), bytes);
      const DWORD close_failure = old.close();
      if (write_failure != 0) return failure(write_failure);
      return close_failure == 0 ? ok_status() : Status(failure(close_failure));
    } else {
      exists = true;
    }
  }

  std::wstring new_path;
  auto created = create_new_file(target, new_path);
  if (!created) return std::move(created).take_error();
  OwnedHandle file(*created);
  // From here on a failure removes the new file; the old one was never touched.
  const auto give_up = [&new_path](DWORD code) {
    DeleteFileW(new_path.c_str());
    return failure(code);
  };
  DWORD step_failure = write_all(file.get(), bytes);
  if (step_failure == 0 && !FlushFileBuffers(file.get())) step_failure = GetLastError();
  const DWORD close_failure = file.close();
  if (step_failure == 0) step_failure = close_failure;
  if (step_failure != 0) return give_up(step_failure);
  if (exists) {
    if (!ReplaceFileW(target.c_str(), new_path.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                      nullptr)) {
      return give_up(GetLastError());
    }
  } else if (!MoveFileExW(new_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return give_up(GetLastError());
  }
  return ok_status();
}

}  // namespace quarn::os
