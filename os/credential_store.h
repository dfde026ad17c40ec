// The user's credential store: secrets found by a service name and an account
// name, kept by the system across runs (the Secret Service here, the
// Credential Manager on Windows).
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::os {

inline constexpr std::string_view kCredentialNotFound = "No matching entry found in secure storage";
inline constexpr std::string_view kCredentialStoreUnreachable = "Couldn't access platform secure storage: ";
inline constexpr std::string_view kCredentialStoreFailure = "Platform secure storage failure: ";
inline constexpr std::string_view kCredentialNotUtf8 = "Data is not UTF-8 encoded";

// A secret read back from the store. Its bytes are wiped when it goes; it is
// never copied, only moved.
class StoredSecret {
 public:
  explicit StoredSecret(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
  StoredSecret(StoredSecret&&) noexcept = default;
  StoredSecret& operator=(StoredSecret&&) = delete;
  StoredSecret(const StoredSecret&) = delete;
  StoredSecret& operator=(const StoredSecret&) = delete;
  ~StoredSecret();

  // Valid UTF-8.
  std::string_view text() const { return {bytes_.data(), bytes_.size()}; }

 private:
  std::vector<char> bytes_;
};

// Each call blocks the calling thread for at most the store's answer limit (an
// unlock prompt of the system may be waiting for the user meanwhile). Failures
// carry the final texts above.

// Creates the entry for (service, account) or replaces its secret.
Status store_credential(std::string_view service, std::string_view account, std::string_view secret);
Result<StoredSecret> read_credential(std::string_view service, std::string_view account);
Status delete_credential(std::string_view service, std::string_view account);

#if QUARN_TEST_HOOKS
namespace testing {
// Shortens the store's answer limit; zero restores the default.
void set_credential_store_answer_limit(std::chrono::milliseconds limit);
}  // namespace testing
#endif

}  // namespace quarn::os
