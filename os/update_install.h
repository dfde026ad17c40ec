// Installing a downloaded, verified update package. On Linux the package is
// the new program file: it replaces the running program's file when that is a
// single file the user may replace (an AppImage, say), never one the system's
// package manager installed. The Windows flavour runs the package's installer.
#pragma once

#include <string>

#include "base/result.h"

namespace quarn::os {

struct UpdateInstall {
  // The program file the package replaces (os::running_program_file()).
  std::string program_file;
  // Where the system's package manager lists the files it installed.
  std::string package_lists_folder = "/var/lib/dpkg/info";
  // Windows: the installer's mode, "basicUi", "quiet" or "passive".
  std::string windows_install_mode = "passive";
};

// Until its last step the old program stays whole; after a failure nothing
// of the package is left beside it. The error says why, in a sentence.
// On Windows the package is the installer (MSI): Windows Installer starts in
// the given mode, asked to start the program again when it is done, and this
// process ends at once with exit code 0 so that its files can be replaced;
// the call returns only when the installer could not be started.
Status install_update_package(const std::string& package, const UpdateInstall& where);

}  // namespace quarn::os
