// PLACEHOLDER until the credential store lands: answers one fixed error text.
#include "host/src/commands/commands.h"

namespace quarn::commands {

Result<std::string> keychain_set(const std::string&, const std::string&, const std::string&) {
  return error("command keychain_set not available yet");
}
Result<std::string> keychain_get(const std::string&, const std::string&) {
  return error("command keychain_get not available yet");
}
Result<std::string> keychain_delete(const std::string&, const std::string&) {
  return error("command keychain_delete not available yet");
}

}  // namespace quarn::commands
