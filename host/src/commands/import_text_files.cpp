#include "host/src/commands/import_text_files.h"

#include <set>

#include "host/src/commands/import_folder_listing.h"
#include "os/file_system.h"
#include "os/path_text.h"
#include "os/utf8.h"

namespace quarn::commands {
namespace {

// One folder of the walk: its listing and how far the walk has got in it.
struct WalkFrame {
  std::string path;
  std::string relative_path;  // "" for the root
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
};

std::string child_relative_path(const std::string& parent, std::string_view name) {
  std::string relative;
  relative.reserve(parent.size() + 1 + name.size());
  relative.append(parent);
  if (!relative.empty()) relative.push_back('/');
  relative.append(os::path_to_text(name));
  return relative;
}

}  // namespace

TextFilePlan plan_text_files(const std::string& root) {
  TextFilePlan plan;
  // Every folder walked so far, by identity: the walk can neither loop through
  // a link to an ancestor nor multiply through links to shared folders.
  std::set<FolderIdentity> walked;
  // An explicit stack, not recursion: a deep tree cannot overflow the worker's stack.
  std::vector<WalkFrame> stack;

  auto root_listing = list_folder(root);
  if (!root_listing.ok()) {
    plan.walk_error = std::move(root_listing).take_error();
    return plan;
  }
  walked.insert(root_listing->identity);
  stack.push_back(WalkFrame{root, "", std::move(root_listing->entries), 0});

  while (!stack.empty()) {
    WalkFrame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const FolderEntry& entry = frame.entries[frame.next++];
    std::string path = os::path_join(frame.path, entry.name);

    if (entry.is_folder) {
      auto listing = list_folder(path);
      if (!listing.ok()) {
        plan.walk_error = std::move(listing).take_error();
        return plan;
      }
      if (!walked.insert(listing->identity).second) continue;
      std::string relative = child_relative_path(frame.relative_path, entry.name);
      // `frame` is not used past this point: the push may move it.
      stack.push_back(WalkFrame{std::move(path), std::move(relative), std::move(listing->entries), 0});
      continue;
    }
    if (!is_text_like_name(entry.name)) continue;
    // A FIFO, socket or device holds no stored text (and reading one could
    // block or never end); a file that cannot be queried is still read, so its
    // failure is reported.
    if (entry.queried && !entry.regular) continue;
    std::string relative = child_relative_path(frame.relative_path, entry.name);
    std::string name = os::is_valid_utf8(entry.name) ? entry.name : std::string(kUntitledFileName);
    plan.files.push_back(PlannedTextFile{std::move(path), std::move(relative), std::move(name)});
  }
  return plan;
}

Status read_planned_text_files(const TextFilePlan& plan, TextFileReader& reader, const ImportedTextSink& sink) {
  for (const PlannedTextFile& file : plan.files) {
    QUARN_TRY(text, reader.read(file.path));
    if (!text) continue;  // became a FIFO or device since the walk
    QUARN_TRY(taken, sink(file.relative_path, file.name, *text));
    (void)taken;
  }
  if (plan.walk_error) return *plan.walk_error;
  return ok_status();
}

Status collect_text_files(const std::string& root, TextFileReader& reader, const ImportedTextSink& sink) {
  return read_planned_text_files(plan_text_files(root), reader, sink);
}

Status check_import_folder(const std::string& path) {
  const auto kind = os::file_kind(path);
  if (!kind) return error(std::string(kFolderMissing));
  if (*kind != os::FileKind::folder) return error(std::string(kNotAFolder));
  return ok_status();
}

Result<std::string_view> read_single_text_file(const std::string& path, TextFileReader& reader) {
  if (os::file_kind(path) != os::FileKind::regular) return error(std::string(kNotAFile));
  if (!is_text_like_path(path)) return error(std::string(kNotATextFile));
  QUARN_TRY(text, reader.read(path));
  if (!text) return error(std::string(kNotAFile));  // replaced by a FIFO or device since the check
  return *text;
}

Result<ImportedFolderPayload> import_folder(const std::string& path) {
  QUARN_TRY(checked, check_import_folder(path));
  (void)checked;
  ImportedFolderPayload payload{imported_root_name(path), {}};
  TextFileReader reader;
  QUARN_TRY(walked, collect_text_files(path, reader, [&](std::string_view relative, std::string_view name,
                                                         std::string_view content) {
              payload.files.push_back(
                  ImportedTextRecord{std::string(relative), std::string(name), std::string(content)});
              return ok_status();
            }));
  (void)walked;
  return payload;
}

Result<ImportedTextRecord> import_text_file(const std::string& path) {
  TextFileReader reader;
  QUARN_TRY(text, read_single_text_file(path, reader));
  std::string name = imported_file_name(path);
  return ImportedTextRecord{name, name, std::string(text)};
}

Result<std::vector<ImportedTextRecord>> import_text_files(const std::vector<std::string>& paths) {
  std::vector<ImportedTextRecord> records;
  records.reserve(paths.size());
  for (const std::string& path : paths) {
    QUARN_TRY(record, import_text_file(path));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace quarn::commands
