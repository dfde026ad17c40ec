// The code unit a JSON "\uXXXX" escape names, for the decoders that read such
// escapes themselves (string answers, lone surrogates).
#pragma once

namespace quarn::shell {

// The value of the four hex digits at `digits` (at least four bytes readable);
// -1 when one of them is not a hex digit.
inline long json_escape_unit(const char* digits) {
  long unit = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = digits[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

}  // namespace quarn::shell
