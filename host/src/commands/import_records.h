// The import commands' answers as records, their JSON text (keys in the fixed
// order), and the text-file allow-list with its test on a path's text.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/path_text.h"

namespace quarn::commands {

class JsonWriter;

struct ImportBrowserDirectoryEntry {
  std::string path;
  std::string name;
};

struct ImportBrowserFileEntry {
  std::string path;
  std::string name;
  bool is_text_like = false;
};

struct ImportBrowserPayload {
  std::string current_path;
  std::string current_name;
  std::optional<std::string> parent_path;
  std::vector<ImportBrowserDirectoryEntry> shortcuts;
  std::vector<ImportBrowserDirectoryEntry> roots;
  std::vector<ImportBrowserDirectoryEntry> directories;
  std::vector<ImportBrowserFileEntry> files;
};

struct ImportedTextRecord {
  std::string relative_path;
  std::string name;
  std::string content;
};

struct ImportedFolderPayload {
  std::string root_name;
  std::vector<ImportedTextRecord> files;
};

// Lower-case ASCII, no leading dot; the page keeps the same list in the same order.
inline constexpr std::array<std::string_view, 29> TEXT_FILE_EXTENSIONS = {
    "txt", "md",  "markdown", "json", "yaml", "yml", "csv", "tsv", "log", "ini",
    "cfg", "conf", "xml",     "html", "htm",  "js",  "ts",  "jsx", "tsx", "py",
    "java", "c",  "cpp",      "h",    "hpp",  "css", "scss", "sql", "rtf"};

// Whether the path's final name has an allow-listed extension (ASCII letters
// compared without case; nothing else folded). Looks at the text only.
bool is_text_like_path(std::string_view path, os::PathStyle style = os::kNativePathStyle);
// The same test for a bare entry name as a listing returns it.
bool is_text_like_name(std::string_view name);

// Fallback names where a path has no final name or it is not valid Unicode.
inline constexpr std::string_view kImportFolderFallbackName = "导入文件夹";
inline constexpr std::string_view kUntitledFileName = "untitled";

// `current_name`: the final name, else the whole path as text.
std::string browser_current_name(std::string_view path, os::PathStyle style = os::kNativePathStyle);
// `root_name`: the final name, else "导入文件夹".
std::string imported_root_name(std::string_view path, os::PathStyle style = os::kNativePathStyle);
// `name` of a text record: the final name, else "untitled".
std::string imported_file_name(std::string_view path, os::PathStyle style = os::kNativePathStyle);

// One ImportedTextRecord as JSON, the same wherever records are written.
void write_text_record(JsonWriter& json, std::string_view relative_path, std::string_view name,
                       std::string_view content);

std::string to_json(const ImportBrowserPayload& payload);
std::string to_json(const ImportedFolderPayload& payload);
std::string to_json(const std::vector<ImportedTextRecord>& records);

}  // namespace quarn::commands
