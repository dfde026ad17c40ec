// The credential-store commands from a page in a real WebKitGTK window,
// through the command bridge: answers, error texts and argument errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "host/src/main/dispatch_command.h"
#include "tests/bridge/web_view_shell.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

TEST(KeychainInWindow, PageStoresReadsAndDeletesItsTokens) {
  WebViewShell shell(shell::CommandRouter([](shell::CommandCall& call) { return host::dispatch_command(call); },
                                          [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
  shell.add_page("/index.html", "<!doctype html><html><body>keychain</body></html>");
  ASSERT_TRUE(shell.load("quarn://app/index.html"));
  // The pid in the service name keeps parallel runs from sharing or overwriting each other's
  // entries in the real store.
  const std::string service = "quarn-e2e-" + std::to_string(getpid());

  // json(service).dump() turns the name into a quoted string that works as a JavaScript literal.
  const ScriptOutcome outcome = shell.run(R"(
    const q = window.__quarn, service = )" + json(service).dump() + R"(;
    const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ error: e }));
    const out = {};
    out.set = await settle(q.invoke('keychain_set', { service, account: 'access_token', secret: 'tok "1"' }));
    out.replace = await settle(q.invoke('keychain_set', { service, account: 'access_token', secret: 'tok 2' }));
    out.get = await settle(q.invoke('keychain_get', { service, account: 'access_token', extra: 1 }));
    out.noSecret = await settle(q.invoke('keychain_set', { service, account: 'refresh_token' }));
    out.afterNoSecret = await settle(q.invoke('keychain_get', { service, account: 'refresh_token' }));
    out.noAccount = await settle(q.invoke('keychain_get', { service }));
    out.del = await settle(q.invoke('keychain_delete', { service, account: 'access_token' }));
    out.afterDelete = await settle(q.invoke('keychain_get', { service, account: 'access_token' }));
    return out;
  )");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const json out = json::parse(outcome.json);
  // The same message covers an entry that was never stored and one that was deleted.
  const json not_found = {{"error", "No matching entry found in secure storage"}};
  EXPECT_EQ(out["set"], json({{"ok", nullptr}}));
  EXPECT_EQ(out["replace"], json({{"ok", nullptr}}));
  EXPECT_EQ(out["get"], json({{"ok", "tok 2"}}));
  EXPECT_EQ(out["noSecret"],
            json({{"error", "invalid args `secret` for command `keychain_set`: command keychain_set missing required "
                            "key secret"}}));
  EXPECT_EQ(out["afterNoSecret"], not_found);
  EXPECT_EQ(out["noAccount"],
            json({{"error", "invalid args `account` for command `keychain_get`: command keychain_get missing required "
                            "key account"}}));
  EXPECT_EQ(out["del"], json({{"ok", nullptr}}));
  EXPECT_EQ(out["afterDelete"], not_found);
}

}  // namespace
}  // namespace quarn::testing
