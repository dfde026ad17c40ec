// The folder downloaded packages wait in until they are installed or given up.
// The process that downloads a package holds it (a shared lock on its file)
// for as long as it keeps it, so that a package no running process holds is
// known to be left over from a crash or a kill, and goes at the next start.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"
#include "shell/plugins/file_descriptor.h"

namespace quarn::shell::plugins {

// A new, empty package file in the folder, made for this download alone
// (created exclusively, mode 0600) and held from the start.
struct NewPackageFile {
  std::string path;
  FileDescriptor file;  // to write the package to
  FileDescriptor hold;  // keeps the file held once `file` is closed
};
Result<NewPackageFile> create_package_file(const std::string& folder);

// Removes every package in `folder` last changed before `before` that no
// running process holds. A folder that is not there holds nothing.
void remove_stale_packages(const std::string& folder, std::chrono::system_clock::time_point before);

}  // namespace quarn::shell::plugins
