// The wire form of a page's call and of its answer on the script-message
// channel: one string each way, so either side reads it with a single
// conversion rather than one per field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::shell {

// A call is "<token>\n<id>\n<arguments JSON>\n<command name>". The JSON the
// page writes has no raw line feed, and the name, which may hold anything,
// comes last. A call with marked strings sends [that string, [parts...]] instead.
inline constexpr char kCallFieldSeparator = '\n';

struct CallMessage {
  std::string_view token;
  // The page's number for the call: 1 .. 2^53-1, 0 when the field is empty,
  // nullopt when it is not such a number.
  std::optional<std::uint64_t> id;
  std::string_view arguments;
  std::string_view name;
};

// Splits `text` into its fields (views into `text`); nullopt when it has fewer
// than four.
std::optional<CallMessage> read_call_message(std::string_view text);

// An answer is one of these characters followed by its text.
inline constexpr char kAnswerError = '0';       // the error text
inline constexpr char kAnswerJson = '1';        // the value as JSON
inline constexpr char kAnswerHandedOver = '2';  // nothing: the value was handed over

// Puts the answer's kind in front of `text`, in place.
std::string answer_message(char kind, std::string text);

}  // namespace quarn::shell
