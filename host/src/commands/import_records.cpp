/*
 * Writes the import answers as JSON through JsonWriter, with keys in a fixed order, and decides
 * whether a name is text by its extension against TEXT_FILE_EXTENSIONS. The three name helpers
 * differ only in what they fall back to when a path yields no final name as text. The folder
 * payload and record lists reserve their output from records_size before writing, so copying in
 * the contents rarely has to reallocate.
 */
#include "host/src/commands/import_records.h"

#include "host/src/commands/json_writer.h"
#include "os/utf8.h"

namespace quarn::commands {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool allow_listed(std::string_view extension) {
  // An empty or non-UTF-8 extension never matches; otherwise the lengths must agree and only A-Z
  // are folded, so "MD" and "Md" match "md" while every other byte must be equal.
  if (extension.empty() || !os::is_valid_utf8(extension)) return false;
  for (std::string_view entry : TEXT_FILE_EXTENSIONS) {
    if (entry.size() != extension.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < entry.size() && same; ++i) same = ascii_lower(entry[i]) == ascii_lower(extension[i]);
    if (same) return true;
  }
  return false;
}

void write_directory_entries(JsonWriter& json, const std::vector<ImportBrowserDirectoryEntry>& entries) {
  json.begin_array();
  for (const auto& entry : entries) {
    json.begin_object();
    json.key("path");
    json.string(entry.path);
    json.key("name");
    json.string(entry.name);
    json.end_object();
  }
  json.end_array();
}

std::size_t records_size(const std::vector<ImportedTextRecord>& records) {
  // Two bytes for the array brackets; 48 per record covers its keys, quotes, braces and separating
  // comma (44 bytes when all fields are empty), but escaping can still grow the text past this
  // estimate.
  std::size_t size = 2;
  for (const auto& record : records) {
    size += 48 + record.relative_path.size() + record.name.size() + record.content.size();
  }
  return size;
}

void write_records(JsonWriter& json, const std::vector<ImportedTextRecord>& records) {
  json.begin_array();
  for (const auto& record : records) write_text_record(json, record.relative_path, record.name, record.content);
  json.end_array();
}

}  // namespace

void write_text_record(JsonWriter& json, std::string_view relative_path, std::string_view name,
                       std::string_view content) {
  json.begin_object();
  json.key("relative_path");
  json.string(relative_path);
  json.key("name");
  json.string(name);
  json.key("content");
  json.string(content);
  json.end_object();
}

bool is_text_like_path(std::string_view path, os::PathStyle style) {
  const auto name = os::path_final_name(path, style);
  // A path with no final name is never text-like.
  return name && is_text_like_name(*name);
}

bool is_text_like_name(std::string_view name) {
  const auto extension = os::name_extension(name);
  return extension && allow_listed(*extension);
}

std::string browser_current_name(std::string_view path, os::PathStyle style) {
  auto name = os::path_final_name_text(path, style);
  // Unlike the two helpers below, the browser falls back to the path itself rather than a fixed
  // name.
  return name ? std::move(*name) : os::path_to_text(path);
}

std::string imported_root_name(std::string_view path, os::PathStyle style) {
  auto name = os::path_final_name_text(path, style);
  return name ? std::move(*name) : std::string(kImportFolderFallbackName);
}

std::string imported_file_name(std::string_view path, os::PathStyle style) {
  auto name = os::path_final_name_text(path, style);
  return name ? std::move(*name) : std::string(kUntitledFileName);
}

std::string to_json(const ImportBrowserPayload& payload) {
  std::string out;
  JsonWriter json(out);
  json.begin_object();
  json.key("current_path");
  json.string(payload.current_path);
  json.key("current_name");
  json.string(payload.current_name);
  json.key("parent_path");
  // An absent parent is written as JSON null rather than left out, so the key is always present.
  if (payload.parent_path) {
    json.string(*payload.parent_path);
  } else {
    json.null();
  }
  json.key("shortcuts");
  write_directory_entries(json, payload.shortcuts);
  json.key("roots");
  write_directory_entries(json, payload.roots);
  json.key("directories");
  write_directory_entries(json, payload.directories);
  json.key("files");
  json.begin_array();
  for (const auto& entry : payload.files) {
    json.begin_object();
    json.key("path");
    json.string(entry.path);
    json.key("name");
    json.string(entry.name);
    json.key("is_text_like");
    json.boolean(entry.is_text_like);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  return out;
}

std::string to_json(const ImportedFolderPayload& payload) {
  std::string out;
  // The 32 bytes cover the object's braces and the root_name and files keys with their quotes,
  // colons and comma, 25 bytes in all.
  out.reserve(records_size(payload.files) + payload.root_name.size() + 32);
  JsonWriter json(out);
  json.begin_object();
  json.key("root_name");
  json.string(payload.root_name);
  json.key("files");
  write_records(json, payload.files);
  json.end_object();
  return out;
}

std::string to_json(const std::vector<ImportedTextRecord>& records) {
  std::string out;
  out.reserve(records_size(records));
  JsonWriter json(out);
  write_records(json, records);
  return out;
}

}  // namespace quarn::commands
