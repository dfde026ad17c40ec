// One update that a check found, as the page holds it by its handle: the
// release, and the verified package once downloaded. The package file is
// removed when the handle is released, unless it was installed.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/plugins/updater/package_download.h"
#include "shell/plugins/updater/release_description.h"
#include "shell/resources/resource_table.h"

namespace quarn::shell::plugins {

class UpdateResource final : public Resource {
 public:
  static constexpr std::string_view kKind = "update";
  std::string_view kind() const override { return kKind; }

  explicit UpdateResource(ReleaseDescription release) : release_(std::move(release)) {}
  ~UpdateResource() override;

  const ReleaseDescription& release() const { return release_; }

  // One download or installation at a time: `begin` fails while another runs.
  Status begin(std::string_view what);
  void end();
  // The verified package, held while kept; an earlier one is removed.
  void keep_package(DownloadedPackage package);
  // The verified package, or nothing before a download.
  std::optional<std::string> package() const;
  // The package went into place: nothing is left to remove.
  void installed();

 private:
  const ReleaseDescription release_;
  mutable std::mutex mutex_;
  bool busy_ = false;
  std::optional<DownloadedPackage> package_;
  void drop_package();
};

}  // namespace quarn::shell::plugins
