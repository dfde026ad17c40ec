// The credential store on Windows: one generic credential of the Credential
// Manager per (service, account), the secret kept as its UTF-8 bytes.
#include "os/credential_store.h"

#include <windows.h>
#include <wincred.h>

#include <memory>

#include "os/io_error.h"
#include "os/utf8.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

// Windows' limit on a generic credential's secret (5 * 512 bytes); older SDK
// headers still name the limit of Windows XP.
constexpr std::size_t kMostSecretBytes = 2560;

Error failure(const std::string& detail) { return error(std::string(kCredentialStoreFailure) + detail); }
Error unreachable(const std::string& detail) { return error(std::string(kCredentialStoreUnreachable) + detail); }

// The store's own failures, sorted into the three texts of the commands.
Error store_error(DWORD code) {
  if (code == ERROR_NOT_FOUND) return error(std::string(kCredentialNotFound));
  // No logon session (a service account, a stripped-down session): no store at all.
  if (code == ERROR_NO_SUCH_LOGON_SESSION) return unreachable(io_error_text(static_cast<int>(code)));
  return failure(io_error_text(static_cast<int>(code)));
}

// Service and account both go into the credential's target name; escaping
// the separator keeps ("a:b", "c") and ("a", "b:c") apart.
void append_escaped(std::wstring& out, std::wstring_view part) {
  for (const wchar_t c : part) {
    if (c == L'\\' || c == L':') out.push_back(L'\\');
    out.push_back(c);
  }
}

struct EntryNames {
  std::wstring target;
  std::wstring account;
};

Result<EntryNames> entry_names(std::string_view service, std::string_view account) {
  for (const std::string_view name : {service, account}) {
    if (name.find('\0') != std::string_view::npos || !is_valid_utf8(name)) {
      return failure("service and account names must be text without NUL characters");
    }
  }
  EntryNames names;
  names.target = L"quarn:";
  append_escaped(names.target, win32::to_wide(service));
  names.target += L':';
  append_escaped(names.target, win32::to_wide(account));
  names.account = win32::to_wide(account);
  if (names.target.size() > CRED_MAX_GENERIC_TARGET_NAME_LENGTH) {
    return failure("the service and account names are longer than the store keeps");
  }
  if (names.account.size() > CRED_MAX_USERNAME_LENGTH) {
    return failure("the account name is longer than the " + std::to_string(CRED_MAX_USERNAME_LENGTH) +
                   " characters the store keeps");
  }
  return names;
}

struct CredentialFree {
  void operator()(CREDENTIALW* credential) const {
    if (credential->CredentialBlob != nullptr) SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    CredFree(credential);
  }
};

}  // namespace

StoredSecret::~StoredSecret() {
  if (!bytes_.empty()) SecureZeroMemory(bytes_.data(), bytes_.size());
}

Status store_credential(std::string_view service, std::string_view account, std::string_view secret) {
  QUARN_TRY(names, entry_names(service, account));
  // Windows' own limit; some stores (Wine's) take more without a word, so
  // the same secret would work on one system and not on another.
  if (secret.size() > kMostSecretBytes) {
    return failure("the secret is " + std::to_string(secret.size()) + " bytes long; the store keeps at most " +
                   std::to_string(kMostSecretBytes));
  }
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = names.target.data();
  credential.UserName = names.account.data();
  credential.CredentialBlobSize = static_cast<DWORD>(secret.size());
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  if (!CredWriteW(&credential, 0)) return store_error(GetLastError());
  return ok_status();
}

Result<StoredSecret> read_credential(std::string_view service, std::string_view account) {
  QUARN_TRY(names, entry_names(service, account));
  CREDENTIALW* found = nullptr;
  if (!CredReadW(names.target.c_str(), CRED_TYPE_GENERIC, 0, &found)) return store_error(GetLastError());
  const std::unique_ptr<CREDENTIALW, CredentialFree> owned(found);
  const std::string_view bytes(reinterpret_cast<const char*>(found->CredentialBlob), found->CredentialBlobSize);
  if (!is_valid_utf8(bytes)) return error(std::string(kCredentialNotUtf8));
  return StoredSecret(std::vector<char>(bytes.begin(), bytes.end()));
}

Status delete_credential(std::string_view service, std::string_view account) {
  QUARN_TRY(names, entry_names(service, account));
  if (!CredDeleteW(names.target.c_str(), CRED_TYPE_GENERIC, 0)) return store_error(GetLastError());
  return ok_status();
}

#if QUARN_TEST_HOOKS
namespace testing {
// Every call of the Credential Manager answers at once: there is no limit to shorten.
void set_credential_store_answer_limit(std::chrono::milliseconds) {}
}  // namespace testing
#endif

}  // namespace quarn::os
