// The four import commands as the command handler calls them: each answers
// its JSON text or the exact error text for the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "host/src/commands/command_answer.h"

namespace quarn::commands {

// ImportBrowserPayload; `path` null shows the start folder.
Result<std::string> browse_import_directory(std::optional<std::string> path);

// ImportedFolderPayload of every text file below `path`.
Result<std::string> import_folder_text_files_from_path(const std::string& path);

// The system folder chooser, then as above on a worker; "null" when no folder
// was chosen. Returns at once; no thread waits while the chooser is open.
void pick_folder_text_files(Answer answer);

// An array of ImportedTextRecord in the order of `paths`.
Result<std::string> import_text_files_from_paths(const std::vector<std::string>& paths);

}  // namespace quarn::commands
