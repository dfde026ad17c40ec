// Installing a downloaded, verified update package. On Linux the package is
// the new program file: it replaces the running program's file when that is a
// single file the user may replace (an AppImage, say), never one the system's
// package manager installed. The Windows flavour runs the package's installer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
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

// What decides whether the bytes being installed are the package that was
// verified (its signature, say): `update` is fed every byte copied into the
// staged file, in order, and `finish` then gives the verdict, before anything
// of the program is touched. `finish` may read the staged file back.
struct PackageCheck {
  std::function<void(std::span<const std::uint8_t>)> update;
  std::function<Status(const std::string& staged_file)> finish;
};

// The package file is never trusted as it is on disk, where something else
// may have changed it since it was downloaded: it is copied into a staged file
// that no one else may open (on Linux unnamed until it is put in place where
// the file system allows, else created exclusively with mode 0600; on Windows
// shared with no writer), `check` sees exactly the bytes written there, and
// only the staged file, once `check` agrees, is installed. Until its last step
// the old program stays whole; after a failure nothing of the package is left
// beside it. The error says why, in a sentence.
// On Linux the staged file sits beside the program file; it gets the old
// file's mode and owner only after the check, is synced, and renamed over it.
// On Windows the package is the installer (MSI), staged beside itself: Windows
// Installer starts on the staged copy in the given mode, asked to start the
// program again when it is done, and this process ends at once with exit
// code 0 so that its files can be replaced; the call returns only when the
// check refused the package or the installer could not be started.
Status install_update_package(const std::string& package, const UpdateInstall& where, const PackageCheck& check);

}  // namespace quarn::os
