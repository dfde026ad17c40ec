/*
 * Builds the data for one page of the import browser. The chosen folder is checked and listed,
 * then its entries are split into directories and files. Each list is ordered by its lower-cased
 * sort key. The result also carries the folder's own name, path and parent, the standard-folder
 * shortcuts and the file-system roots. Entry paths are joined from raw names, while display names
 * are decoded lossily, so a name that is not valid UTF-8 still shows.
 */
#include "host/src/commands/import_browser.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "host/src/commands/import_entry_order.h"
#include "host/src/commands/import_folder_listing.h"
#include "host/src/commands/import_text_files.h"
#include "os/file_system.h"
#include "os/path_text.h"
#include "os/user_folders.h"
#include "os/utf8.h"

namespace quarn::commands {
namespace {

struct Shortcut {
  const char* folder;
  const char* display_name;
};
// Folder names under the profile folder, each paired with the label the page shows.
constexpr std::array<Shortcut, 4> kShortcuts = {{
    {"Desktop", "桌面"},
    {"Downloads", "下载"},
    {"Documents", "文档"},
    {"Pictures", "图片"},
}};

bool is_folder(const std::string& path) { return os::file_kind(path) == os::FileKind::folder; }

// Stable sort by `compare_entry_names`, each key worked out once.
template <typename Entry>
void sort_by_name(std::vector<Entry>& entries) {
  // Each key is computed once per entry, not once per comparison. The index order is then sorted
  // by key.
  std::vector<std::string> keys;
  keys.reserve(entries.size());
  for (const auto& entry : entries) keys.push_back(entry_name_sort_key(entry.name));
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so names with equal keys keep the listing's order: "Readme" and "README" both sort as
  // "readme".
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  // Each entry is moved exactly once, following the sorted index order.
  for (std::size_t index : order) sorted.push_back(std::move(entries[index]));
  entries = std::move(sorted);
}

}  // namespace

std::string default_browse_dir() {
  if (auto profile = os::profile_folder()) return std::move(*profile);
  if (auto working = os::working_folder()) return std::move(*working);
  return ".";
}

std::vector<ImportBrowserDirectoryEntry> list_folder_shortcuts() {
  std::vector<ImportBrowserDirectoryEntry> shortcuts;
  const auto home = os::profile_folder();
  // Without a profile folder, no shortcuts are offered at all.
  if (!home) return shortcuts;
  for (const Shortcut& shortcut : kShortcuts) {
    std::string path = os::path_join(*home, shortcut.folder);
    if (is_folder(path)) shortcuts.push_back({os::path_to_text(path), shortcut.display_name});
  }
  return shortcuts;
}

std::vector<ImportBrowserDirectoryEntry> list_drive_roots() {
  std::vector<ImportBrowserDirectoryEntry> roots;
  for (os::FileSystemRoot& root : os::file_system_roots()) {
    roots.push_back({std::move(root.path), std::move(root.display_name)});
  }
  return roots;
}

Result<ImportBrowserPayload> build_import_browser_payload(const std::optional<std::string>& path) {
  const std::string folder = path ? *path : default_browse_dir();
  // Only a refusal matters here; its error ends the request before any listing.
  QUARN_TRY(checked, check_import_folder(folder));
  (void)checked;
  QUARN_TRY(listing, list_folder(folder));

  ImportBrowserPayload payload;
  for (FolderEntry& entry : listing.entries) {
    // The path is joined from the raw name, so it reaches the entry even when its display name was
    // repaired.
    std::string entry_path = os::path_to_text(os::path_join(folder, entry.name));
    std::string name = os::utf8_lossy(entry.name);
    if (entry.is_folder) {
      payload.directories.push_back({std::move(entry_path), std::move(name)});
    } else {
      // The text-like test uses the raw name, not the lossy display name.
      const bool text_like = is_text_like_name(entry.name);
      payload.files.push_back({std::move(entry_path), std::move(name), text_like});
    }
  }
  sort_by_name(payload.directories);
  sort_by_name(payload.files);

  payload.current_name = browser_current_name(folder);
  payload.current_path = os::path_to_text(folder);
  // A root folder has no parent, and parent_path then stays unset.
  if (const auto parent = os::path_parent(folder)) payload.parent_path = os::path_to_text(*parent);
  payload.shortcuts = list_folder_shortcuts();
  payload.roots = list_drive_roots();
  return payload;
}

}  // namespace quarn::commands
