// Path text on Windows: names are UTF-16, held as WTF-8; an unpaired surrogate
// becomes one U+FFFD.
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {

std::string path_to_text(std::string_view path) { return win32::wtf8_to_text(path); }

}  // namespace quarn::os
