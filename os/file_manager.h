// Showing a file in the desktop's file manager, selected in its folder.
#pragma once

#include <string>

#include "base/result.h"

namespace quarn::os {

// Asks the file manager on the session bus (org.freedesktop.FileManager1) to
// show `path` selected; where no file manager offers that, opens the path's
// parent folder with the desktop's default handler. Neither waits for the file
// manager, and `path` is not examined. The error is the launcher's own text.
// On Windows Explorer shows it (SHOpenFolderAndSelectItems); a path the shell
// cannot find shows its folder, and when neither exists nothing is shown.
Status show_file_in_folder(const std::string& path);

}  // namespace quarn::os
