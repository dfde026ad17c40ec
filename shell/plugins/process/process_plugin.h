// The "process" plug-in: ends the program with an exit code (plugin:process|exit)
// or starts it again (plugin:process|restart), each after every window closed
// and the event loop ended.
#pragma once

#include <memory>

#include "shell/app/shell.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_process_plugin();

}  // namespace quarn::shell::plugins
