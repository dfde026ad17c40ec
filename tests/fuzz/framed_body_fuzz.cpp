// A large call's request body: "<skeleton units> <part units>...\n" + the
// arguments' JSON skeleton + its large strings. The splitter agrees with a plain
// reference split by UTF-16 counts; the whole decode never lets ill-formed
// UTF-8 into the call's value; and a body framed as the page frames one gives
// back exactly the strings that were taken out.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/framed_arguments.h"
#include "shell/ipc/framed_body.h"
#include "tests/fuzz/support/json_strings.h"
#include "tests/fuzz/support/utf8_reference.h"

namespace {

using quarn::fuzz::strings_well_formed;
using quarn::fuzz::utf16_units;
using quarn::fuzz::utf8_sequence_length;
using quarn::fuzz::well_formed_utf8;

// The split, read plainly: counts of the head line, then each piece cut after
// exactly that many UTF-16 units of well-formed UTF-8.
std::optional<std::vector<std::string_view>> reference_split(std::string_view body, std::size_t min_part_units) {
  const std::size_t line_end = body.find('\n');
  if (line_end == std::string_view::npos || min_part_units == 0) return std::nullopt;
  std::vector<std::size_t> counts;
  std::string_view head = body.substr(0, line_end);
  for (;;) {
    const std::size_t space = head.find(' ');
    const std::string_view digits = head.substr(0, space);
    if (digits.empty() || digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    std::size_t n = 0;
    for (const char d : digits) {
      if (d < '0' || d > '9') return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(d - '0');
    }
    counts.push_back(n);
    if (space == std::string_view::npos) break;
    head.remove_prefix(space + 1);
  }
  std::vector<std::string_view> pieces;
  std::string_view rest = body.substr(line_end + 1);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (i > 0 && counts[i] < min_part_units) return std::nullopt;
    std::size_t units = 0, bytes = 0;
    while (units < counts[i]) {
      if (bytes == rest.size()) return std::nullopt;
      const auto length = utf8_sequence_length(rest.substr(bytes));
      if (!length) return std::nullopt;
      units += *length == 4 ? 2 : 1;
      bytes += *length;
    }
    if (units != counts[i]) return std::nullopt;  // the count ends inside a surrogate pair
    pieces.push_back(rest.substr(0, bytes));
    rest.remove_prefix(bytes);
  }
  if (!rest.empty()) return std::nullopt;
  return pieces;
}

void check_split(std::string_view body, std::size_t min_part_units) {
  const auto split = quarn::shell::split_framed_body(body, min_part_units);
  const auto reference = reference_split(body, min_part_units);
  if (split.has_value() != reference.has_value()) std::abort();
  if (!split) return;
  if (split->parts.size() + 1 != reference->size() || split->skeleton != (*reference)[0]) std::abort();
  for (std::size_t i = 0; i < split->parts.size(); ++i) {
    if (split->parts[i] != (*reference)[i + 1]) std::abort();
    if (split->parts[i].data() != (*reference)[i + 1].data()) std::abort();  // views into the body
  }
}

// A body as the page frames one: a JSON array of markers "\u0000<i>" for the
// large strings, each given as a snippet repeated to the size that sends a
// string apart; a fuzzed value at the array's end.
void check_framed_round_trip(FuzzedDataProvider& input) {
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 3);
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string snippet = input.ConsumeRandomLengthString(64);
    if (snippet.empty()) snippet = "x";
    if (!well_formed_utf8(snippet)) return;  // the page sends UTF-8 only
    const std::size_t units = utf16_units(snippet);
    std::string part;
    for (std::size_t have = 0; have < quarn::shell::limits::kLargeArgumentChars; have += units) part += snippet;
    parts.push_back(std::move(part));
  }
  std::string skeleton = "[";
  for (std::size_t i = 0; i < count; ++i) skeleton += "\"\\u0000" + std::to_string(i) + "\",";
  skeleton += input.ConsumeRemainingBytesAsString() + "]";
  std::string body = std::to_string(utf16_units(well_formed_utf8(skeleton) ? skeleton : std::string()));
  for (const std::string& part : parts) body += " " + std::to_string(utf16_units(part));
  body += "\n" + skeleton;
  for (const std::string& part : parts) body += part;

  if (!well_formed_utf8(skeleton)) {
    if (quarn::shell::parse_framed_body("fuzz", body)) std::abort();
    return;
  }
  check_split(body, quarn::shell::limits::kLargeArgumentChars);
  const auto parsed = quarn::shell::parse_framed_body("fuzz", body);
  if (!parsed) return;  // the fuzzed tail broke the JSON
  if (!strings_well_formed(*parsed) || !parsed->IsArray() || parsed->Size() < count) std::abort();
  for (std::size_t i = 0; i < count; ++i) {
    const rapidjson::Value& value = (*parsed)[static_cast<rapidjson::SizeType>(i)];
    if (!value.IsString() || std::string_view(value.GetString(), value.GetStringLength()) != parts[i]) std::abort();
  }
}

}  // namespace

// Input: one byte choosing raw bytes as the body (split with a small minimum,
// then decoded as the bridge decodes one) or a body framed from the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  if (input.ConsumeBool()) {
    check_framed_round_trip(input);
    return 0;
  }
  const std::size_t min_part_units = input.ConsumeIntegralInRange<std::size_t>(1, 8);
  const std::string body = input.ConsumeRemainingBytesAsString();
  check_split(body, min_part_units);
  const auto parsed = quarn::shell::parse_framed_body("fuzz", body);
  if (parsed && !strings_well_formed(*parsed)) std::abort();
  return 0;
}
