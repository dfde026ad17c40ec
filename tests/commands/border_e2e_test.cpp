// set_window_border_color from a page in a real window, through the bridge.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/src/main/dispatch_command.h"
#include "tests/bridge/web_view_shell.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

TEST(WindowBorderColorInWindow, PageSetsItsBorderColour) {
  // The router hands every call to host::dispatch_command, and its plugin lookup answers nullptr
  // for every name.
  WebViewShell shell(shell::CommandRouter([](shell::CommandCall& call) { return host::dispatch_command(call); },
                                          [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
  shell.add_page("/index.html", "<!doctype html><html><body>border</body></html>");
  ASSERT_TRUE(shell.load("quarn://app/index.html"));
  // Each call is settled into {ok: v} or {error: e}, so one rejection does not stop the script and
  // all six outcomes come back in order.
  const ScriptOutcome outcome = shell.run(R"(
    const call = (args) => window.__quarn.invoke('set_window_border_color', args)
      .then((v) => ({ ok: v }), (e) => ({ error: e }));
    return [await call({ color: 255 }), await call({ color: null }), await call({}),
            await call({ color: 4294967295 }), await call({ color: -1 }), await call({ color: '255' })];
  )");
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const json out = json::parse(outcome.json);
  ASSERT_EQ(out.size(), 6u);
  // A colour, null, an absent key and 4294967295 (the largest 32-bit unsigned value) all resolve
  // to null.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], json({{"ok", nullptr}})) << i;
  const std::string prefix = "invalid args `color` for command `set_window_border_color`: invalid ";
  // -1 fails as a value and '255' fails on its type; rfind(..., 0) == 0 checks only the prefix, so
  // the rest of each message is free.
  EXPECT_EQ(out[4]["error"].get<std::string>().rfind(prefix + "value: ", 0), 0u) << out[4];
  EXPECT_EQ(out[5]["error"].get<std::string>().rfind(prefix + "type: ", 0), 0u) << out[5];
}

}  // namespace
}  // namespace quarn::testing
