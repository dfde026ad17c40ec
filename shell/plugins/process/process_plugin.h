// The "process" plug-in: exiting and restarting the program. Its commands come with their own changes; for now
// it only holds its place in the shell under its name.
#pragma once

#include <memory>

#include "shell/app/shell.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_process_plugin();

}  // namespace quarn::shell::plugins
