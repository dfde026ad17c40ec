// The wire form of a call and of its answer on the bridge's message channel:
// one string each way, so each side reads it with a single conversion.
//
// A call is "<token>\n<id>\n<mode>\n<arguments JSON>\n<command name>" from the
// bridge's isolated world: mode 'j' plain JSON, 'm' JSON with strings the page
// marked as its own (framed_arguments.h). The JSON has no raw line feed, and
// the name, which may hold anything, comes last. The channel refuses a message
// longer than a call with arguments of kLargeCallChars on the length the engine
// reports, before converting it (message_calls.cpp). The answer is one of the
// kinds below, then its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc/bridge_limits.h"

namespace quarn::shell {

// UTF-16 units of the longest message: the arguments, the name, the token and
// the other fields with their separators.
inline constexpr std::size_t kMaxCallMessageChars =
    limits::kLargeCallChars + limits::kMaxCommandNameBytes + limits::kMaxTokenBytes + 32;

struct CallMessage {
  std::string_view token;
  std::uint64_t id;  // 1 .. 2^53 - 1, exact as a page's number
  bool marked;       // mode 'm'
  std::string_view arguments;
  std::string_view name;
};

// Splits `text` into its fields (views into `text`); nullopt when a field is
// missing or the id or mode is not one.
std::optional<CallMessage> read_call_message(std::string_view text);

inline constexpr char kAnswerError = '0';        // the error text
inline constexpr char kAnswerJson = '1';         // the value as JSON
inline constexpr char kAnswerHandedOver = '2';   // nothing: the string was handed over
inline constexpr char kAnswerBytes = '3';        // bytes, in base64
inline constexpr char kAnswerParkedBytes = '4';  // the ticket the bytes wait under

// Puts the answer's kind in front of `text`, in place.
std::string answer_message(char kind, std::string text);

}  // namespace quarn::shell
