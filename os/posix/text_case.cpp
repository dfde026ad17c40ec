// Full lower-casing on Linux through ICU's UTF-8 case mapping in the root locale.
#include "os/text_case.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <limits>

namespace quarn::os {
namespace {

// The fallback lowers only the bytes A to Z; every other byte, multi-byte UTF-8 included, passes
// through unchanged.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The root locale: no Turkish or Lithuanian tailoring. Shared read-only.
const UCaseMap* root_case_map() {
  // Opened once, on the first call, by a thread-safe static initialiser; if opening fails the null
  // is kept, and every later call lowers only ASCII.
  static const UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return map;
}

}  // namespace

std::string to_lower_full(std::string_view text) {
  const UCaseMap* map = root_case_map();
  // ICU takes int32_t lengths, so texts longer than a third of INT32_MAX skip ICU and get the
  // ASCII lowering.
  if (map == nullptr || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 3)) {
    return ascii_lower(text);
  }
  // First guess: the input's size plus 8 bytes, e.g. 18 bytes for a 10-byte text.
  std::string lower(text.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, lower.data(), static_cast<int32_t>(lower.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    // On overflow ICU reports the length it needs; the buffer is resized to exactly that for the
    // second attempt.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
  }
  // Reached when ICU fails, or overflows on both attempts.
  return ascii_lower(text);
}

}  // namespace quarn::os
