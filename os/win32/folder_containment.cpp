// See folder_containment.h. A folder is known by its volume serial number and
// file index; the path is made full (GetFullPathNameW: "..", "/", trailing dots
// and spaces as the system reads them), resolved through a handle
// (GetFinalPathNameByHandleW: links, junctions, short names and case), and each
// folder above it compared, up to the volume's root.
#include "os/folder_containment.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Identity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const Identity&) const = default;
};

class MetadataHandle {
 public:
  // Folders too; with `itself` a link or junction is opened, not what it leads to.
  MetadataHandle(const std::wstring& path, bool itself)
      : handle_(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr)) {}
  ~MetadataHandle() {
    if (valid()) CloseHandle(handle_);
  }
  MetadataHandle(const MetadataHandle&) = delete;
  MetadataHandle& operator=(const MetadataHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

  std::optional<BY_HANDLE_FILE_INFORMATION> info() const {
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!valid() || !GetFileInformationByHandle(handle_, &facts)) return std::nullopt;
    return facts;
  }

 private:
  HANDLE handle_;
};

Identity identity_of(const BY_HANDLE_FILE_INFORMATION& facts) {
  return {facts.dwVolumeSerialNumber, facts.nFileIndexHigh, facts.nFileIndexLow};
}

std::optional<Identity> identity_of(const std::wstring& path) {
  const auto facts = MetadataHandle(path, false).info();
  if (!facts) return std::nullopt;
  return identity_of(*facts);
}

std::optional<std::wstring> full_path(std::string_view path) {
  const auto wide = win32::to_wide_path(path);
  if (!wide || wide->empty()) return std::nullopt;
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (needed == 0) return std::nullopt;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return std::nullopt;
  full.resize(length);
  return full;
}

// The path without its last component; none at a root ("C:\", "\\?\C:\",
// "\\server\share").
std::optional<std::wstring> parent_of(const std::wstring& path) {
  std::size_t end = path.size();
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  const std::size_t cut = path.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
  if (cut == std::wstring::npos || end == 0) return std::nullopt;
  std::wstring parent = path.substr(0, cut);
  // "C:" alone is the drive's working folder: the root is "C:\".
  if (parent.size() >= 2 && parent.back() == L':') parent += L'\\';
  if (parent.size() >= path.size() || parent.find_first_not_of(L"\\/?.") == std::wstring::npos) return std::nullopt;
  return parent;
}

std::optional<std::wstring> final_path_of(HANDLE handle) {
  const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) return std::nullopt;
  std::wstring resolved(needed, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, resolved.data(), needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) return std::nullopt;
  resolved.resize(length);
  return resolved;
}

// The identities of what `path` resolves to and of every folder above it, up
// to the volume's root; none when it cannot be resolved.
std::optional<std::vector<Identity>> resolved_chain(std::wstring path) {
  // What does not exist yet would be made inside the nearest ancestor that does.
  for (;;) {
    const MetadataHandle existing(path, false);
    if (existing.valid()) {
      auto resolved = final_path_of(existing.get());
      if (!resolved) return std::nullopt;
      std::vector<Identity> chain;
      for (std::optional<std::wstring> at = std::move(resolved); at; at = parent_of(*at)) {
        if (const auto identity = identity_of(*at)) chain.push_back(*identity);
      }
      return chain;
    }
    const DWORD why = GetLastError();
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND && why != ERROR_INVALID_NAME &&
        why != ERROR_DIRECTORY) {
      return std::nullopt;
    }
    auto parent = parent_of(path);
    if (!parent) return std::nullopt;
    path = std::move(*parent);
  }
}

}  // namespace

bool lies_within(std::string_view path, std::string_view folder, FinalLink final_link) {
  const auto folder_path = full_path(folder);
  const auto guarded = folder_path ? identity_of(*folder_path) : std::nullopt;
  if (!guarded) return false;
  auto start = full_path(path);
  if (!start) return true;
  if (final_link == FinalLink::itself) {
    // The link itself lives in its folder; what it leads to is not touched.
    const auto facts = MetadataHandle(*start, true).info();
    if (facts && (facts->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      auto parent = parent_of(*start);
      if (!parent) return true;
      start = std::move(parent);
    }
  }
  const auto chain = resolved_chain(std::move(*start));
  return !chain || std::find(chain->begin(), chain->end(), *guarded) != chain->end();
}

bool holds_folder(std::string_view path, std::string_view folder) {
  const auto own = full_path(path);
  const auto facts = own ? MetadataHandle(*own, true).info() : std::nullopt;
  if (!facts || (facts->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (facts->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  const auto folder_path = full_path(folder);
  const auto chain = folder_path ? resolved_chain(*folder_path) : std::nullopt;
  return chain && std::find(chain->begin(), chain->end(), identity_of(*facts)) != chain->end();
}

}  // namespace quarn::os
