// Keyboard accelerators as pages write them ("CmdOrCtrl+Shift+S", "Alt+F4",
// "Ctrl+Plus"): parsed once into modifiers and a key named as the desktop's key
// tables name it ("s", "F4", "plus"), which both the toolkit and the desktop's
// menu protocol take.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::shell::menu {

struct Accelerator {
  enum Modifier : unsigned { shift = 1, control = 2, alt = 4, super = 8 };
  unsigned modifiers = 0;
  std::string key;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifiers and the key joined by "+", case-insensitive; the key comes last.
// "CmdOrCtrl" is Control here, "Cmd"/"Super"/"Meta" the Super key, "Option" Alt.
// Fails with "invalid accelerator \"<text>\": <why>".
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace quarn::shell::menu
