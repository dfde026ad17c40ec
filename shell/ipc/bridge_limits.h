// Every limit that guards the command bridge against what a page sends, each with
// the reason for its value. Checks happen before the work they protect.
#pragma once

#include <cstddef>

namespace quarn::shell::limits {

// Arguments of one call (JSON text or bytes): well above the largest export the
// UI writes, well below what would let one page exhaust the host's memory.
inline constexpr std::size_t kMaxCallPayloadBytes = std::size_t{512} << 20;

// Arguments whose JSON is longer than this many UTF-16 units travel by POST to
// the reserved path rather than as a script message: the message path copies
// the text twice on the way up. The message channel refuses longer arguments
// on the length the engine reports, so it never converts more than three
// times this many bytes of any message.
inline constexpr std::size_t kLargeCallChars = std::size_t{64} << 10;

// A string answer at least this large reaches the page as the string itself,
// handed to the page by a function call rather than as JSON text to parse there.
inline constexpr std::size_t kLargeAnswerBytes = std::size_t{64} << 10;

// String arguments of at least this many UTF-16 units travel beside the call's
// JSON as themselves: below it, escaping costs less than a separate part.
inline constexpr std::size_t kLargeArgumentChars = std::size_t{16} << 10;

// Command names are short identifiers; anything longer is not a name.
inline constexpr std::size_t kMaxCommandNameBytes = 256;

// Page tokens are 32 hex digits; a longer text is no token and is not converted.
inline constexpr std::size_t kMaxTokenBytes = 64;

// Nesting of the arguments' JSON: commands take flat records with at most one
// list; the bound keeps every walk over the value shallow.
inline constexpr unsigned kMaxJsonDepth = 64;

// Calls one web view may have waiting for an answer: the UI has a handful at a
// time; a page stuck in a loop must not queue unbounded work on the workers.
inline constexpr unsigned kMaxCallsInFlightPerPage = 512;

}  // namespace quarn::shell::limits
