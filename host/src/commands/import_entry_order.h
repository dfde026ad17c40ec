// The order of the import browser's lists: full Unicode lower-casing (root
// locale, final sigma included), then byte order; no locale collation.
#pragma once

#include <string>
#include <string_view>

namespace quarn::commands {

// `name` (valid UTF-8) lower-cased with the full mapping: the key the lists sort by.
std::string entry_name_sort_key(std::string_view name);

// Whether `a` orders before `b`.
bool compare_entry_names(std::string_view a, std::string_view b);

}  // namespace quarn::commands
