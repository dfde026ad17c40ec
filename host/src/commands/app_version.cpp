// get_app_version: the version text the command was built with, not the
// configuration's (the UI reads that through the shell instead).
#include "host/src/commands/commands.h"

namespace quarn::commands {

Result<std::string> get_app_version() { return std::string("\"1.0.18\""); }

}  // namespace quarn::commands
