// See update_resource.h.
#include "shell/plugins/updater/update_resource.h"

#include <unistd.h>

namespace quarn::shell::plugins {

UpdateResource::~UpdateResource() {
  if (package_) ::unlink(package_->c_str());
}

Status UpdateResource::begin(std::string_view what) {
  std::lock_guard lock(mutex_);
  if (busy_) return error("cannot " + std::string(what) + " the update while it is being downloaded or installed");
  busy_ = true;
  return ok_status();
}

void UpdateResource::end() {
  std::lock_guard lock(mutex_);
  busy_ = false;
}

void UpdateResource::keep_package(std::string path) {
  std::lock_guard lock(mutex_);
  if (package_ && *package_ != path) ::unlink(package_->c_str());
  package_ = std::move(path);
}

std::optional<std::string> UpdateResource::package() const {
  std::lock_guard lock(mutex_);
  return package_;
}

void UpdateResource::installed() {
  std::lock_guard lock(mutex_);
  if (package_) ::unlink(package_->c_str());
  package_.reset();
}

}  // namespace quarn::shell::plugins
