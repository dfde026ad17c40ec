// Runs one credential-store command in a process of its own, so tests can see
// entries outlast a process and the store fail to be reached.
// Usage: quarn_keychain_probe [--limit-ms N] set|get|delete SERVICE ACCOUNT [SECRET]
//        quarn_keychain_probe lock   (locks the default collection)
// Prints "ok " + the answer's JSON or "error " + the error text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <libsecret/secret.h>

#include "host/src/commands/commands.h"
#include "os/credential_store.h"

namespace {

int lock_default_collection() {
  GError* err = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &err);
  SecretCollection* collection =
      service ? secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                                 &err)
              : nullptr;
  if (collection != nullptr) {
    GList* list = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, list, nullptr, nullptr, &err);
    g_list_free(list);
  }
  std::printf("%s%s\n", err ? "error " : "ok locked", err ? err->message : "");
  return err ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int at = 1;
  if (argc > at + 1 && std::string_view(argv[at]) == "--limit-ms") {
#if QUARN_TEST_HOOKS
    quarn::os::testing::set_credential_store_answer_limit(std::chrono::milliseconds(std::atoll(argv[at + 1])));
#endif
    at += 2;
  }
  if (argc > at && std::string_view(argv[at]) == "lock") return lock_default_collection();
  if (argc < at + 3) {
    std::fprintf(stderr, "usage: %s [--limit-ms N] set|get|delete SERVICE ACCOUNT [SECRET]\n", argv[0]);
    return 2;
  }
  const std::string op = argv[at], service = argv[at + 1], account = argv[at + 2];
  quarn::Result<std::string> answer = quarn::error("unknown operation " + op);
  if (op == "set" && argc > at + 3) answer = quarn::commands::keychain_set(service, account, argv[at + 3]);
  if (op == "get") answer = quarn::commands::keychain_get(service, account);
  if (op == "delete") answer = quarn::commands::keychain_delete(service, account);
  std::printf("%s %s\n", answer ? "ok" : "error", answer ? answer->c_str() : answer.error().c_str());
  return answer ? 0 : 1;
}
