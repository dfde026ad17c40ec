#include "host/src/commands/import_entry_order.h"

#include "os/text_case.h"

namespace quarn::commands {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string entry_name_sort_key(std::string_view name) {
  // ASCII letters have no context-dependent or multi-character lower case.
  if (is_ascii(name)) {
    std::string lower(name);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
  }
  return os::to_lower_full(name);
}

bool compare_entry_names(std::string_view a, std::string_view b) {
  // std::string compares bytes unsigned, and a proper prefix orders first.
  return entry_name_sort_key(a) < entry_name_sort_key(b);
}

}  // namespace quarn::commands
