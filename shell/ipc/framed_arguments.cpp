// The walk over a framed call's value. Its depth is already bounded by the
// parse (bridge_limits.h), so plain recursion is safe here.
#include "shell/ipc/framed_arguments.h"

#include <optional>
#include <string>

#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/bridge_refusals.h"
#include "shell/ipc/call_arguments.h"
#include "shell/ipc/framed_body.h"

namespace quarn::shell {
namespace {

// The walk goes on only while each value is fine; the first other outcome ends it and decides
// which error text restore_framed_strings returns.
enum class Outcome { fine, malformed, too_large };

// The decimal index after the marker; nullopt unless it is plain digits.
std::optional<std::size_t> part_index(std::string_view digits) {
  // A leading zero is refused so each index has one spelling ("012" gives nullopt, "12" gives 12),
  // and at most nine digits keeps the value below 10^9, so the sum cannot overflow.
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::size_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::size_t>(c - '0');
  }
  return index;
}

// One Restorer serves the whole walk: `total` adds up the bytes of every part put back, so the
// limit covers all parts of the call together.
struct Restorer {
  rapidjson::Document::AllocatorType& allocator;
  const PartReader& read_part;
  std::size_t total = 0;

  Outcome string(rapidjson::Value& value) {
    const std::string_view text(value.GetString(), value.GetStringLength());
    // A string that does not begin with U+0000 is the page's own text and stays as it is.
    if (text.empty() || text[0] != '\0') return Outcome::fine;
    if (text.size() > 1 && text[1] == '\0') {
      // "\0\0abc" becomes "\0abc"; the text is copied out first because `text` views the very
      // string that SetString replaces.
      const std::string unmarked(text.substr(1));
      value.SetString(unmarked.data(), static_cast<rapidjson::SizeType>(unmarked.size()), allocator);
      return Outcome::fine;
    }
    // Anything else after the single U+0000 must be a part index: "\0" followed by "3" names part
    // 3, while a lone "\0" or "\0x" is malformed.
    const auto index = part_index(text.substr(1));
    if (!index) return Outcome::malformed;
    Outcome outcome = Outcome::fine;
    const bool found = read_part(*index, [&](std::string_view part) {
      total += part.size();
      // A part longer than rapidjson's SizeType can hold is refused too; on either refusal the
      // value keeps its marker and the walk stops.
      if (total > limits::kMaxCallPayloadBytes || part.size() > rapidjson::SizeType(-1)) {
        outcome = Outcome::too_large;
        return;
      }
      value.SetString(part.data(), static_cast<rapidjson::SizeType>(part.size()), allocator);
    });
    // A reader that finds no such part makes the call malformed; a part that was found reports
    // too_large or fine.
    return found ? outcome : Outcome::malformed;
  }

  // Depth first over member values and array items; object keys are never restored, and numbers,
  // booleans and null pass unchanged.
  Outcome walk(rapidjson::Value& value) {
    if (value.IsString()) return string(value);
    if (value.IsObject()) {
      for (auto& member : value.GetObject())
        if (const Outcome o = walk(member.value); o != Outcome::fine) return o;
    } else if (value.IsArray()) {
      for (auto& item : value.GetArray())
        if (const Outcome o = walk(item); o != Outcome::fine) return o;
    }
    return Outcome::fine;
  }
};

}  // namespace

Status restore_framed_strings(std::string_view command, rapidjson::Document& doc, const PartReader& read_part,
                              std::string_view malformed_text) {
  Restorer restorer{doc.GetAllocator(), read_part};
  switch (restorer.walk(doc)) {
    case Outcome::fine:
      return ok_status();
    case Outcome::malformed:
      return error(std::string(malformed_text));
    case Outcome::too_large:
      break;
  }
  return error(too_large_text(command));
}

Result<rapidjson::Document> parse_framed_body(std::string_view command, std::string_view body) {
  const auto split = split_framed_body(body, limits::kLargeArgumentChars);
  if (!split) return error(std::string(kMalformedCall));
  std::string json;
  // The skeleton is copied into a string with kJsonScanPadding spare capacity before it is handed
  // to the argument parser.
  json.reserve(split->skeleton.size() + kJsonScanPadding);
  json.assign(split->skeleton);
  auto arguments = parse_call_arguments(command, std::move(json));
  if (!arguments) return arguments;
  const auto& parts = split->parts;
  // The parts are views into `body` and the reader holds them by reference, so it is used only
  // within this call; SetString copies each part into the document.
  const PartReader read = [&parts](std::size_t index, const std::function<void(std::string_view)>& use) {
    if (index >= parts.size()) return false;
    use(parts[index]);
    return true;
  };
  const Status restored = restore_framed_strings(command, *arguments, read, kMalformedCall);
  if (!restored) return error(restored.error());
  return arguments;
}

Result<rapidjson::Document> parse_message_arguments(std::string_view command, std::string_view json, bool marked) {
  std::string text;
  text.reserve(json.size() + kJsonScanPadding);
  text.assign(json);
  auto arguments = parse_call_arguments(command, std::move(text));
  // Unmarked arguments come back exactly as parsed, so a leading U+0000 in their strings is kept.
  if (!arguments || !marked) return arguments;
  // With no parts to read, any part marker fails as malformed, while "\0\0" strings still lose
  // their first U+0000.
  const PartReader none = [](std::size_t, const std::function<void(std::string_view)>&) { return false; };
  const Status restored = restore_framed_strings(command, *arguments, none, kMalformedCall);
  if (!restored) return error(restored.error());
  return arguments;
}

}  // namespace quarn::shell
