// The "updater" plug-in: update check, download and installation from the
// configured feed. It starts only from an acceptable settings entry.
#pragma once

#include <memory>

#include "shell/app/shell.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_updater_plugin();

}  // namespace quarn::shell::plugins
