// Replacing a file's whole content so that a failure never costs the old one:
// the new content goes to a new file beside it, which then takes its place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace quarn::os {

// Makes `bytes` the whole content of the file at `path`, creating it when
// there is none. The bytes go to a new file in the same folder, are synced
// and the new file is renamed over `path`, taking an existing file's
// permission bits (and owner, where allowed); a link is followed and the file
// it leads to is replaced. Until the rename the old file is whole; on any
// failure the new file is removed. What is not a regular file (a device, a
// pipe) is written in place, as it has no content to keep. An existing file
// the caller may not write stays refused, as if opened for writing. The error
// is the I/O error text of the failed step.
Status replace_file_contents(const std::string& path, std::string_view bytes);

// The same with content that is not in memory: `write` writes it to the
// descriptor it is given and answers 0, or the errno of its failure.
Status replace_file_contents_with(const std::string& path, const std::function<int(int fd)>& write);

}  // namespace quarn::os
