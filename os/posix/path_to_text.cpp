// Path text on Linux: names are bytes, shown as UTF-8 with each maximal
// ill-formed sequence replaced.
#include "os/path_text.h"
#include "os/utf8_lossy.h"

namespace quarn::os {

std::string path_to_text(std::string_view path) { return utf8_lossy(path); }

}  // namespace quarn::os
