// A framed call sent as one request body: a head line of UTF-16 lengths, the
// arguments' JSON skeleton, then the large strings back to back. The page
// counts in UTF-16 units; here the UTF-8 body is split by the same counts.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace quarn::shell {

// The body is "<skeleton units> <part units>...\n<skeleton><part>...", with
// any number of parts (none: a skeleton whose marked strings only lose a mark).
struct FramedBody {
  std::string_view skeleton;
  std::vector<std::string_view> parts;  // views into the body
};

// Splits `body`; nullopt unless the head is well formed, every part is at
// least `min_part_units` long, each piece is well-formed UTF-8 ending on a
// character boundary, and the pieces fill the body exactly.
std::optional<FramedBody> split_framed_body(std::string_view body, std::size_t min_part_units);

}  // namespace quarn::shell
