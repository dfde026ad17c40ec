// Where the updater works: the folder it downloads packages into, the program
// file an update replaces, and how a download reports its progress to the page.
#pragma once

#include <functional>
#include <string>

#include "os/update_install.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell::plugins {

// Receives a download's progress, one JSON message per event, in order:
// {"kind":"started","contentLength":N or null}, {"kind":"progress","chunkLength":n}, {"kind":"finished"}.
using ProgressSink = std::function<void(std::string message)>;

struct UpdaterEnvironment {
  // Downloaded packages live here until installed or given up.
  std::string download_folder;
  // The program file is found when an update is installed, unless set here.
  os::UpdateInstall install;
  // The only certificate authority trusted for the update host (tests); empty: the system's.
  std::string trusted_ca_file;
  // The sink for a call's progress (its "onEvent" channel); null: none is reported.
  std::function<ProgressSink(const CommandCall& call)> progress_for;

  // The program's own folders: the download folder under its cache folder.
  static UpdaterEnvironment for_program(const std::string& app_identifier);
};

}  // namespace quarn::shell::plugins
