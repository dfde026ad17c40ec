// PLACEHOLDER until the local backend commands land: answers one fixed error text.
#include "host/src/commands/commands.h"

namespace quarn::commands {

Result<std::string> start_backend() { return error("command start_backend not available yet"); }
Result<std::string> stop_backend(std::uint32_t) { return error("command stop_backend not available yet"); }
Result<std::string> check_backend_status() { return error("command check_backend_status not available yet"); }

}  // namespace quarn::commands
