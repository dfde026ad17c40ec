// A scan from backslash to backslash: text without escapes costs one memchr.
#include "shell/ipc/lone_surrogates.h"

#include <cstring>

#include "shell/ipc/json_escape_unit.h"

namespace quarn::shell {
namespace {

// The code unit of the escape "\uXXXX" at `at`, or -1 when there is none.
long escaped_unit(const char* at, const char* end) {
  if (end - at < 6 || at[0] != '\\' || at[1] != 'u') return -1;
  return json_escape_unit(at + 2);
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void replace_lone_surrogate_escapes(std::string& json) {
  char* at = json.data();
  const char* const end = at + json.size();
  while (at < end) {
    at = static_cast<char*>(std::memchr(at, '\\', static_cast<std::size_t>(end - at)));
    if (at == nullptr || end - at < 2) return;
    const long unit = escaped_unit(at, end);
    if (unit < 0) {
      at += 2;  // another escape, or one the parser will refuse
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(at + 6, end))) {
      at += 12;
      continue;
    }
    if (is_high(unit) || is_low(unit)) std::memcpy(at + 2, "fffd", 4);
    at += 6;
  }
}

}  // namespace quarn::shell
