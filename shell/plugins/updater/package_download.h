// Downloading an update's package: streamed to a new file in the download
// folder (never whole in memory), digested on the way, and kept only when its
// signature verifies.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/plugins/file_descriptor.h"
#include "shell/plugins/updater/minisign.h"
#include "shell/plugins/updater/release_description.h"

namespace quarn::shell::plugins {

// Receives a download's progress, one JSON message per event, in order:
// {"kind":"started","totalBytes":N or null}, {"kind":"progress","bytes":n}, {"kind":"finished"}.
using ProgressSink = std::function<void(std::string message)>;

struct DownloadRequest {
  const ReleaseDescription* release = nullptr;
  const MinisignPublicKey* key = nullptr;
  std::string folder;
  std::string trusted_ca_file;
  // The whole download's bound, when the caller names one.
  std::optional<std::chrono::milliseconds> timeout;
  ProgressSink progress;  // may be null
};

struct DownloadedPackage {
  std::string path;
  FileDescriptor hold;  // holds the file for this process (package_folder.h)
};

// The verified package, held. On any failure (transfer, disk, signature)
// nothing of it is left in the folder.
Result<DownloadedPackage> download_package(const DownloadRequest& request);

}  // namespace quarn::shell::plugins
