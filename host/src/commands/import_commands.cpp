/*
 * Entry points for the import commands: each returns JSON text or an error, and an out-of-memory
 * failure becomes an ordinary error. Folder imports go through the shared folder-answer builder.
 * Files named one by one are read in sequence into a single JSON array whose growth the memory
 * budget approves first.
 */
#include "host/src/commands/import_commands.h"

#include <new>
#include <stdexcept>

#include "host/src/commands/import_answer_memory.h"
#include "host/src/commands/import_browser.h"
#include "host/src/commands/import_folder_listing.h"
#include "host/src/commands/import_folder_answer.h"
#include "host/src/commands/json_writer.h"
#include "host/src/commands/import_records.h"
#include "host/src/commands/import_text_files.h"
#include "os/folder_dialog.h"
#include "os/io_error.h"
#include "shell/ipc/async_runtime.h"

namespace quarn::commands {
namespace {

// Running out of memory is an answer like any other failure, never a crash.
Error out_of_memory(std::string_view prefix) { return error(std::string(prefix) + os::out_of_memory_error_text()); }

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

void pick_folder_text_files(Answer answer) {
  // The answer callback is moved into the dialog's callback and then into the task, so exactly one
  // of them owns it.
  os::show_folder_dialog([answer = std::move(answer)](std::optional<std::string> folder) mutable {
    if (!folder) {
      // The JSON literal null, telling the page the chooser was dismissed.
      answer(std::string("null"));
      return;
    }
    // The chosen folder is not checked first: a listing failure reports any problem.
    shell::spawn_task([answer = std::move(answer), folder = std::move(*folder)] {
      answer(folder_payload_json(folder));
    });
  });
}

Result<std::string> import_text_files_from_paths(const std::vector<std::string>& paths) {
  try {
    std::string out;
    JsonWriter json(out);
    json.begin_array();
    TextFileReader reader;
    // One charge for the whole loop, so the budget sees the answer's total size, not each record's
    // alone.
    ImportAnswerMemory memory;
    for (const std::string& path : paths) {
      // The first unreadable path ends the command with its error, and records already written are
      // discarded.
      QUARN_TRY(text, read_single_text_file(path, reader));
      const std::string name = imported_file_name(path);
      // The budget approves the growth before anything is appended. A single file has no folder,
      // so its name serves as both its relative path and its name.
      QUARN_TRY(room, memory.make_room(out, name, name, text));
      (void)room;
      write_text_record(json, name, name, text);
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
