#include "host/src/commands/import_commands.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "host/src/commands/import_browser.h"
#include "host/src/commands/import_folder_listing.h"
#include "host/src/commands/import_json_writer.h"
#include "host/src/commands/import_records.h"
#include "host/src/commands/import_text_files.h"
#include "os/folder_dialog.h"
#include "os/io_error.h"

namespace quarn::commands {
namespace {

// Running out of memory is an answer like any other failure, never a crash.
Error out_of_memory(std::string_view prefix) { return error(std::string(prefix) + os::io_error_text(ENOMEM)); }

void write_record(ImportJsonWriter& json, std::string_view relative_path, std::string_view name,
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

// A large answer is written once from start to end: huge pages cut the cost of
// touching its fresh memory several times over. Only advice; failure is harmless.
void advise_large_buffer(std::string& buffer) {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  if (buffer.capacity() < 4 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The records go straight into the answer as the files are read: the texts are
// held once, in the JSON, not also as records, and the answer is sized once.
Result<std::string> folder_payload_json(const std::string& path) {
  try {
    const TextFilePlan plan = plan_text_files(path);
    std::size_t expected = plan.total_size + plan.total_size / 16 + 64;
    for (const auto& file : plan.files) expected += 48 + 2 * file.relative_path.size();
    std::string out;
    out.reserve(expected);
    advise_large_buffer(out);
    ImportJsonWriter json(out);
    json.begin_object();
    json.key("root_name");
    json.string(imported_root_name(path));
    json.key("files");
    json.begin_array();
    TextFileReader reader;
    QUARN_TRY(walked, read_planned_text_files(plan, reader, [&](std::string_view relative, std::string_view name,
                                                                std::string_view content) {
                write_record(json, relative, name, content);
              }));
    (void)walked;
    json.end_array();
    json.end_object();
    return out;
  } catch (const std::bad_alloc&) {
    return out_of_memory(kReadFileFailedPrefix);
  } catch (const std::length_error&) {  // an answer larger than a string can hold
    return out_of_memory(kReadFileFailedPrefix);
  }
}

}  // namespace

Result<std::string> browse_import_directory(std::optional<std::string> path) {
  try {
    QUARN_TRY(payload, build_import_browser_payload(path));
    return to_json(payload);
  } catch (const std::bad_alloc&) {
    return out_of_memory(kReadFolderFailedPrefix);
  }
}

Result<std::string> import_folder_text_files_from_path(const std::string& path) {
  QUARN_TRY(checked, check_import_folder(path));
  (void)checked;
  return folder_payload_json(path);
}

Result<std::string> pick_folder_text_files() {
  const auto folder = os::pick_folder();
  if (!folder) return std::string("null");
  // The chosen folder is not checked first: a listing failure reports any problem.
  return folder_payload_json(*folder);
}

Result<std::string> import_text_files_from_paths(const std::vector<std::string>& paths) {
  try {
    std::string out;
    ImportJsonWriter json(out);
    json.begin_array();
    TextFileReader reader;
    for (const std::string& path : paths) {
      QUARN_TRY(text, read_single_text_file(path, reader));
      const std::string name = imported_file_name(path);
      write_record(json, name, name, text);
    }
    json.end_array();
    return out;
  } catch (const std::bad_alloc&) {
    return out_of_memory(kReadFileFailedPrefix);
  } catch (const std::length_error&) {  // an answer larger than a string can hold
    return out_of_memory(kReadFileFailedPrefix);
  }
}

}  // namespace quarn::commands
