// The shell's built-in command groups, registered with every running
// application before its plug-ins.
#pragma once

#include "base/result.h"

namespace quarn::shell {

class App;

// Adds every built-in group to `app` (run() does this once).
Status register_builtin_groups(App& app);

}  // namespace quarn::shell
