// The "shell" plug-in: opens web, mail and telephone addresses with the
// system's handler for their scheme (plugin:shell|open), and puts the link
// opener into every top-level page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/app/shell.h"

namespace quarn::shell::plugins {

// Starts what opens `address`: `program` when given (one of the listed
// programs), else the system's default handler for the address's scheme.
// Returns once started, without waiting for it.
using AddressOpener = std::function<Status(const std::string& address, const std::optional<std::string>& program)>;

// The system's opener (default handler, or the program found on the search path).
AddressOpener system_address_opener();

std::unique_ptr<Plugin> make_shell_plugin(AddressOpener opener = system_address_opener());

}  // namespace quarn::shell::plugins
