// JSON written from UTF-16 text (a page's JSON.stringify, a command's writer)
// escapes an unpaired surrogate as "\uD800"; such a code unit has no UTF-8 form.
// Arguments and answers replace each one with U+FFFD before they are read, so
// a value means the same on both sides and nothing invalid reaches a command.
#pragma once

#include <string>

namespace quarn::shell {

// Rewrites, in place and at the same length, every "\uXXXX" escape in `json`
// that is a surrogate without its partner into "\ufffd". Escaped backslashes
// are skipped whole; pairs (a high escape directly followed by a low one) stay.
void replace_lone_surrogate_escapes(std::string& json);

}  // namespace quarn::shell
