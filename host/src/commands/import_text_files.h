// Importing text files from local disk: one file by path, or every text file
// at any depth below a folder, walked depth first.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "host/src/commands/import_records.h"
#include "host/src/commands/import_text_reader.h"

namespace quarn::commands {

inline constexpr std::string_view kFolderMissing = "目录不存在";
inline constexpr std::string_view kNotAFolder = "目标不是文件夹";
inline constexpr std::string_view kNotAFile = "目标不是文件";
inline constexpr std::string_view kNotATextFile = "仅支持导入文本文件";

// Takes each text as the walk finds it; the views last for the call only. A
// failure ends the walk with its text.
using ImportedTextSink =
    std::function<Status(std::string_view relative_path, std::string_view name, std::string_view content)>;

// The text files below a folder in walk order, found before any is read, so
// that they can be read on several threads.
struct PlannedTextFile {
  std::string path;
  std::string relative_path;  // below the root, joined by "/"
  std::string name;           // the final name, or "untitled"
};
struct TextFilePlan {
  std::vector<PlannedTextFile> files;
  // A folder that could not be listed ends the walk; the files found before it
  // are still read first, so that an earlier read failure is the one reported.
  std::optional<Error> walk_error;
};

// Walks `root` depth first (a sub-folder's files before its parent's later
// entries) and plans every text-like regular file. Links to folders are
// followed; a folder reached a second time (a link back to an ancestor, or
// two links to one folder) is not walked again.
TextFilePlan plan_text_files(const std::string& root);

// Reads the planned files in order into `sink`; the first failure ends it.
Status read_planned_text_files(const TextFilePlan& plan, TextFileReader& reader, const ImportedTextSink& sink);

// Both steps: every text file below `root` to `sink`, or the first failure's text.
Status collect_text_files(const std::string& root, TextFileReader& reader, const ImportedTextSink& sink);

// The checks before a folder import: the metadata of `path` (following links)
// must exist ("目录不存在") and describe a folder ("目标不是文件夹").
Status check_import_folder(const std::string& path);

// One file by path: it must be a regular file ("目标不是文件") whose name the
// allow-list accepts ("仅支持导入文本文件"); its text as `TextFileReader` reads it.
Result<std::string_view> read_single_text_file(const std::string& path, TextFileReader& reader);

// The same as records, for callers that want them in memory.
Result<ImportedFolderPayload> import_folder(const std::string& path);
Result<ImportedTextRecord> import_text_file(const std::string& path);
Result<std::vector<ImportedTextRecord>> import_text_files(const std::vector<std::string>& paths);

}  // namespace quarn::commands
