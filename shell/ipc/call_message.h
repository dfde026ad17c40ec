// The wire form of a call and of its answer on the bridge's message channel.
//
// A call is one array from the bridge's isolated world:
//   [token, id, name, arguments JSON, marked]
// each field checked with the length the engine reports before it is converted,
// the token before anything large (see message_calls.cpp). The answer is one
// string: one of the kinds below, then its text.
#pragma once

#include <string>

namespace quarn::shell {

inline constexpr char kAnswerError = '0';        // the error text
inline constexpr char kAnswerJson = '1';         // the value as JSON
inline constexpr char kAnswerHandedOver = '2';   // nothing: the string was handed over
inline constexpr char kAnswerBytes = '3';        // bytes, in base64
inline constexpr char kAnswerParkedBytes = '4';  // the ticket the bytes wait under

// Puts the answer's kind in front of `text`, in place.
std::string answer_message(char kind, std::string text);

}  // namespace quarn::shell
