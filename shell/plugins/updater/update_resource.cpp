// See update_resource.h.
#include "shell/plugins/updater/update_resource.h"

#include <unistd.h>

namespace quarn::shell::plugins {

// Dropping the package here removes its file, unless installed already cleared it.
UpdateResource::~UpdateResource() { drop_package(); }

Status UpdateResource::begin(std::string_view what) {
  std::lock_guard lock(mutex_);
  // busy_ is set here and cleared only by end, so every successful begin needs exactly one end.
  if (busy_) return error("cannot " + std::string(what) + " the update while it is being downloaded or installed");
  busy_ = true;
  return ok_status();
}

void UpdateResource::end() {
  std::lock_guard lock(mutex_);
  busy_ = false;
}

void UpdateResource::keep_package(DownloadedPackage package) {
  std::lock_guard lock(mutex_);
  // A kept package at another path is unlinked first; one at the same path is only replaced, and
  // its file stays.
  if (package_ && package_->path != package.path) drop_package();
  package_ = std::move(package);
}

std::optional<std::string> UpdateResource::package() const {
  std::lock_guard lock(mutex_);
  if (!package_) return std::nullopt;
  return package_->path;
}

void UpdateResource::installed() {
  std::lock_guard lock(mutex_);
  drop_package();
}

// Removed first, then let go: no other process sees it unheld meanwhile.
void UpdateResource::drop_package() {
  // Called with mutex_ held, except from the destructor.
  if (package_) ::unlink(package_->path.c_str());
  package_.reset();
}

}  // namespace quarn::shell::plugins
