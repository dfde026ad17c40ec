// keychain_set, keychain_get, keychain_delete: secrets of the page in the
// user's credential store, found by service and account.
#include "host/src/commands/commands.h"

#include "host/src/commands/json_writer.h"
#include "os/credential_store.h"

namespace quarn::commands {

Result<std::string> keychain_set(const std::string& service, const std::string& account, const std::string& secret) {
  if (auto stored = os::store_credential(service, account, secret); !stored) return std::move(stored).take_error();
  return std::string("null");
}

Result<std::string> keychain_get(const std::string& service, const std::string& account) {
  auto secret = os::read_credential(service, account);
  if (!secret) return std::move(secret).take_error();
  // Sized exactly up front: a growing buffer would leave copies of the secret behind.
  const std::string_view text = secret->text();
  std::string answer(json_escaped_size(text) + 2, '"');
  write_json_escaped(answer.data() + 1, text);
  return answer;
}

Result<std::string> keychain_delete(const std::string& service, const std::string& account) {
  if (auto deleted = os::delete_credential(service, account); !deleted) return std::move(deleted).take_error();
  return std::string("null");
}

}  // namespace quarn::commands
