// The set-up hook: runs once, after the configured windows exist.
#pragma once

#include "shell/app/shell.h"

namespace quarn::host {

// Adds the "updater" plug-in to the running application. A plug-in that fails
// to start is left out silently; the hook itself never fails.
void setup_app(shell::App& app);

}  // namespace quarn::host
