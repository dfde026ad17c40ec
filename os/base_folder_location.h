// Where one base folder is on this platform (posix/ or win32/base_folder.cpp),
// behind BaseFolderResolver.
#pragma once

#include <string>

#include "os/base_folder.h"

namespace quarn::os {

// The folder's absolute path for the program `app_identifier`; empty when the
// platform has no such folder or cannot say where it is.
std::string locate_base_folder(BaseFolder folder, const std::string& app_identifier);

}  // namespace quarn::os
