// The import browser: one folder of the local disk with its sub-folders and
// files, the user's standard folders as shortcuts and the file-system roots.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/src/commands/import_records.h"

namespace quarn::commands {

// The folder shown for a null path: the profile folder (USERPROFILE on Windows,
// HOME here) when set and valid Unicode, else the working folder, else ".".
std::string default_browse_dir();

// Desktop, Downloads, Documents, Pictures directly under the profile folder,
// those that are folders.
std::vector<ImportBrowserDirectoryEntry> list_folder_shortcuts();

// The roots of this system's file tree: the drive letters on Windows, "/" here.
std::vector<ImportBrowserDirectoryEntry> list_drive_roots();

// `path` unchanged (no trimming or normalising), or the start folder when null.
Result<ImportBrowserPayload> build_import_browser_payload(const std::optional<std::string>& path);

}  // namespace quarn::commands
