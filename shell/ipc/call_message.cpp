// Reading a call's fields and writing an answer in the channel's wire form.
#include "shell/ipc/call_message.h"

#include <charconv>

namespace quarn::shell {
namespace {

// Largest integer a double holds exactly, so a page's number id comes back unchanged.
constexpr std::uint64_t kLargestId = (std::uint64_t{1} << 53) - 1;

std::optional<std::uint64_t> call_id(std::string_view digits) {
  // No sign, no leading zero and at most 16 digits, so from_chars cannot overflow;
  // "9007199254740992" parses but fails the bound below.
  if (digits.empty() || digits.size() > 16 || digits[0] < '1' || digits[0] > '9') return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (failure != std::errc() || end != digits.data() + digits.size() || id > kLargestId) return std::nullopt;
  return id;
}

}  // namespace

std::optional<CallMessage> read_call_message(std::string_view text) {
  std::string_view fields[4];
  std::size_t start = 0;
  // Exactly four fields end in a line feed; the name is whatever follows the fourth, so it may
  // hold line feeds itself.
  for (auto& field : fields) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;
    field = text.substr(start, end - start);
    start = end + 1;
  }
  const auto id = call_id(fields[1]);
  if (!id || (fields[2] != "j" && fields[2] != "m")) return std::nullopt;
  return CallMessage{fields[0], *id, fields[2] == "m", fields[3], text.substr(start)};
}

std::string answer_message(char kind, std::string text) {
  text.insert(text.begin(), kind);
  return text;
}

}  // namespace quarn::shell
