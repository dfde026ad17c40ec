#include "host/src/commands/import_entry_order.h"

#include <unicode/ucasemap.h>

#include <limits>

namespace quarn::commands {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The root locale: no Turkish or Lithuanian tailoring. Shared read-only.
const UCaseMap* root_case_map() {
  static const UCaseMap* const map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* opened = ucasemap_open("", 0, &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  return map;
}

}  // namespace

std::string entry_name_sort_key(std::string_view name) {
  // ASCII letters have no context-dependent or multi-character lower case.
  if (is_ascii(name)) return ascii_lower(name);
  const UCaseMap* map = root_case_map();
  if (map == nullptr || name.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 3)) {
    return ascii_lower(name);
  }
  std::string lower(name.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map, lower.data(), static_cast<int32_t>(lower.size()), name.data(),
                                                static_cast<int32_t>(name.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) break;
    lower.resize(static_cast<std::size_t>(length));
    return lower;
  }
  return ascii_lower(name);
}

bool compare_entry_names(std::string_view a, std::string_view b) {
  // std::string compares bytes unsigned, and a proper prefix orders first.
  return entry_name_sort_key(a) < entry_name_sort_key(b);
}

}  // namespace quarn::commands
