// See updater_environment.h.
#include "shell/plugins/updater/updater_environment.h"

#include "os/base_folder.h"

namespace quarn::shell::plugins {

UpdaterEnvironment UpdaterEnvironment::for_program(const std::string& app_identifier) {
  UpdaterEnvironment environment;
  // Without a cache folder a download fails with its own clear error.
  if (auto cache = os::BaseFolderResolver(app_identifier).resolve(os::BaseFolder::AppCache)) {
    environment.download_folder = *cache + "/updates";
  }
  return environment;
}

}  // namespace quarn::shell::plugins
