// The "updater" plug-in: checks the configured endpoint for a newer release
// (plugin:updater|check), downloads and verifies its package
// (plugin:updater|download) and installs it (plugin:updater|install,
// plugin:updater|download_and_install). It starts only from a settings entry
// it can use (updater_settings.h).
#pragma once

#include <memory>

#include "shell/app/shell.h"
#include "shell/plugins/updater/updater_environment.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_updater_plugin(UpdaterEnvironment environment);

}  // namespace quarn::shell::plugins
