/*
 * Charges an import answer's string against the memory budget before it grows, so an oversized
 * answer becomes an error rather than an allocation. make_room follows a string built record by
 * record, and count charges an answer made in one step; both go through the one charge held_.
 */
#include "host/src/commands/import_answer_memory.h"

#include <algorithm>

#include "host/src/commands/import_text_reader.h"
#include "host/src/commands/json_writer.h"

namespace quarn::commands {
namespace {

constexpr std::string_view kWhat = "the imported files' text";

// The keys, quotes, braces and comma around a record's three texts.
constexpr std::size_t kRecordFrame = 64;

Error refused(const std::string& text) { return error(std::string(kReadFileFailedPrefix) + text); }

}  // namespace

Status ImportAnswerMemory::make_room(std::string& out, std::string_view relative_path, std::string_view name,
                                     std::string_view content) {
  const std::size_t needed = out.size() + kRecordFrame + json_escaped_size(relative_path) +
                             json_escaped_size(name) + json_escaped_size(content);
  if (needed <= out.capacity()) return ok_status();
  const std::size_t grown = std::max(needed, out.capacity() * 2);
  // While reserve copies, the old and new buffers exist together, so both are charged. For
  // example, capacity 1000 needing 1200 grows to 2000 and charges 3000; afterwards the charge
  // falls back to the new capacity alone.
  if (auto counted = held_.grow_to(std::uint64_t{out.capacity()} + grown, kWhat); !counted) {
    return refused(counted.error());
  }
  out.reserve(grown);
  held_.shrink_to(out.capacity());
  return ok_status();
}

Status ImportAnswerMemory::count(std::size_t size) {
  if (auto counted = held_.grow_to(size, kWhat); !counted) return refused(counted.error());
  return ok_status();
}

}  // namespace quarn::commands
