// The "shell" plug-in: opening links and paths with the system. Its commands come with their own changes; for now
// it only holds its place in the shell under its name.
#pragma once

#include <memory>

#include "shell/app/shell.h"

namespace quarn::shell::plugins {

std::unique_ptr<Plugin> make_shell_plugin();

}  // namespace quarn::shell::plugins
