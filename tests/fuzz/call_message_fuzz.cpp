// A call as a script message: "<token>\n<id>\n<mode>\n<arguments JSON>\n<name>".
// The reader agrees with a plain split of the text, and a message written from
// any fields reads back as those fields. The arguments never carry ill-formed
// UTF-8 into the call's value, and with mode "m" the page's marks come off
// exactly: "\0\0..." loses its first NUL, every other string stays as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc/call_message.h"
#include "shell/ipc/framed_arguments.h"
#include "tests/fuzz/support/json_strings.h"
#include "tests/fuzz/support/utf8_reference.h"

namespace {

using quarn::fuzz::well_formed_utf8;
using quarn::shell::CallMessage;

constexpr std::uint64_t kLargestId = (std::uint64_t{1} << 53) - 1;

// The id field: decimal, no leading zero, 1 .. 2^53 - 1.
std::optional<std::uint64_t> reference_id(std::string_view digits) {
  if (digits.empty() || digits.size() > 16 || digits[0] == '0') return std::nullopt;
  std::uint64_t id = 0;
  for (const char d : digits) {
    if (d < '0' || d > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(d - '0');
  }
  if (id > kLargestId) return std::nullopt;
  return id;
}

void check_reading(std::string_view text) {
  const auto read = quarn::shell::read_call_message(text);
  std::string_view fields[4];
  std::string_view rest = text;
  bool complete = true;
  for (auto& field : fields) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
      complete = false;
      break;
    }
    field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
  }
  const auto id = complete ? reference_id(fields[1]) : std::nullopt;
  const bool expected = id.has_value() && (fields[2] == "j" || fields[2] == "m");
  if (read.has_value() != expected) std::abort();
  if (!read) return;
  if (read->token.data() != fields[0].data() || read->token != fields[0] || read->id != *id ||
      read->marked != (fields[2] == "m") || read->arguments.data() != fields[3].data() ||
      read->arguments != fields[3] || read->name.data() != rest.data() || read->name != rest)
    std::abort();
}

void check_round_trip(FuzzedDataProvider& input) {
  const auto without_line_feeds = [](std::string text) {
    for (char& c : text) c = c == '\n' ? ' ' : c;
    return text;
  };
  const std::string token = without_line_feeds(input.ConsumeRandomLengthString(64));
  const std::uint64_t id = input.ConsumeIntegralInRange<std::uint64_t>(1, kLargestId);
  const bool marked = input.ConsumeBool();
  const std::string arguments = without_line_feeds(input.ConsumeRandomLengthString());
  const std::string name = input.ConsumeRemainingBytesAsString();
  const std::string text =
      token + "\n" + std::to_string(id) + "\n" + (marked ? "m" : "j") + "\n" + arguments + "\n" + name;
  const auto read = quarn::shell::read_call_message(text);
  if (!read || read->token != token || read->id != id || read->marked != marked || read->arguments != arguments ||
      read->name != name)
    std::abort();
}

// `plain` and `marked` are the same JSON read without and with the marks.
bool marks_came_off(const rapidjson::Value& plain, const rapidjson::Value& marked) {
  if (plain.GetType() != marked.GetType()) return false;
  if (plain.IsString()) {
    const std::string_view before(plain.GetString(), plain.GetStringLength());
    const std::string_view after(marked.GetString(), marked.GetStringLength());
    if (!well_formed_utf8(after)) return false;
    if (before.starts_with(std::string_view("\0\0", 2))) return after == before.substr(1);
    return !before.starts_with('\0') && after == before;  // a part marker would have been refused
  }
  if (plain.IsObject()) {
    if (plain.MemberCount() != marked.MemberCount()) return false;
    for (auto p = plain.MemberBegin(), m = marked.MemberBegin(); p != plain.MemberEnd(); ++p, ++m) {
      if (p->name != m->name || !marks_came_off(p->value, m->value)) return false;
    }
    return true;
  }
  if (plain.IsArray()) {
    if (plain.Size() != marked.Size()) return false;
    for (rapidjson::SizeType i = 0; i < plain.Size(); ++i) {
      if (!marks_came_off(plain[i], marked[i])) return false;
    }
    return true;
  }
  return plain == marked;
}

void check_arguments(std::string_view json) {
  const auto plain = quarn::shell::parse_message_arguments("fuzz", json, false);
  const auto marked = quarn::shell::parse_message_arguments("fuzz", json, true);
  if (!plain) {
    if (marked) std::abort();
    return;
  }
  // Unmarked, every string is the page's own text, NULs and all, and well formed.
  if (!quarn::fuzz::strings_well_formed(*plain)) std::abort();
  if (marked) {
    if (!marks_came_off(*plain, *marked)) std::abort();
    return;
  }
  // Marked reading fails only on a part marker: a string that starts with one NUL.
  const bool no_part_marker = quarn::fuzz::every_string(*plain, [](std::string_view text) {
    return !text.starts_with('\0') || text.starts_with(std::string_view("\0\0", 2));
  });
  if (no_part_marker) std::abort();
}

}  // namespace

// Input: one byte choosing a raw message or one written from fields, then the
// text (or the fields).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    check_round_trip(input);
    return 0;
  }
  const std::string text = input.ConsumeRemainingBytesAsString();
  check_reading(text);
  if (const auto read = quarn::shell::read_call_message(text)) check_arguments(read->arguments);
  return 0;
}
