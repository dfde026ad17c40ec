// Where the updater works: the folder it downloads packages into and the
// program file an update replaces.
#pragma once

#include <string>

#include "os/update_install.h"

namespace quarn::shell::plugins {

struct UpdaterEnvironment {
  // Downloaded packages live here until installed or given up.
  std::string download_folder;
  // The program file is found when an update is installed, unless set here.
  os::UpdateInstall install;
  // The only certificate authority trusted for the update host (tests); empty: the system's.
  std::string trusted_ca_file;

  // The program's own folders: the download folder under its cache folder.
  static UpdaterEnvironment for_program(const std::string& app_identifier);
};

}  // namespace quarn::shell::plugins
