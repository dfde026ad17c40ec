// Call routing ("plugin:" names, the authority, not-found texts), argument text
// limits and the app-origin test.
#include <gtest/gtest.h>

#include <string>

#include "shell/ipc/app_origin.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/call_arguments.h"
#include "shell/bridge/command_router.h"
#include "tests/bridge/recording_reply.h"

namespace quarn::shell {
namespace {

using quarn::testing::json_call;
using quarn::testing::RecordingSink;

// Answers only its "say" command; returning false for any other command is what makes the router
// answer "Command plugin:echo|shout not found" below.
class EchoPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "echo"; }
  bool handle(std::string_view command, CommandCall& call) override {
    if (command != "say") return false;
    call.reply.resolve("\"said\"");
    return true;
  }
};

// Authority handed to the router: given the full command name and the window label, it returns a
// refusal text for any "plugin:fs|" command outside window "main", and nullopt to let the call
// through.
std::optional<std::string> deny_fs(std::string_view command, std::string_view window, std::string_view) {
  if (command.starts_with("plugin:fs|") && window != "main") return "Command " + std::string(command) + " not allowed by ACL";
  return std::nullopt;
}

// Routes one call with empty-object arguments and flattens the answer to "ok <payload>" or "err
// <payload>"; the count check demands exactly one answer per call.
std::string route(const CommandRouter& router, const std::string& name) {
  auto sink = std::make_shared<RecordingSink>();
  router.route(json_call(name, "{}", sink));
  EXPECT_EQ(sink->count(), 1) << name;
  const auto answer = sink->wait(std::chrono::milliseconds(0));
  if (!answer) return "<none>";
  return (answer->ok ? "ok " : "err ") + answer->payload;
}

TEST(CommandRouter, RoutesPluginCallsAndAnswersNotFoundTexts) {
  EchoPlugin echo;
  // The first argument handles plain command names, the second maps a plugin name to its Plugin or
  // nullptr, and the third is the authority checked on plugin calls.
  CommandRouter router(
      [](CommandCall& call) {
        if (call.name != "known") return false;
        call.reply.resolve("1");
        return true;
      },
      [&](std::string_view name) -> Plugin* { return name == "echo" ? &echo : nullptr; }, deny_fs);

  EXPECT_EQ(route(router, "known"), "ok 1");
  // Names match case-sensitively: "Known" misses the handler and gets the not-found text naming
  // the whole command.
  EXPECT_EQ(route(router, "Known"), "err Command Known not found");
  EXPECT_EQ(route(router, "plugin:echo|say"), "ok \"said\"");
  EXPECT_EQ(route(router, "plugin:echo|shout"), "err Command plugin:echo|shout not found");
  // An unknown plugin gets a different text, which names only the plugin.
  EXPECT_EQ(route(router, "plugin:updater|check"), "err plugin updater not found");
  // No "fs" plugin exists, yet the refusal comes back instead of "plugin fs not found", so the
  // authority is asked before the plugin lookup and its text is passed through verbatim.
  EXPECT_EQ(route(router, "plugin:fs|read_text_file"), "err Command plugin:fs|read_text_file not allowed by ACL");
  // Without a "|command" part the name is not a plugin call and gets the plain not-found text.
  EXPECT_EQ(route(router, "plugin:echo"), "err Command plugin:echo not found");
}

TEST(CommandRouter, WithoutAuthorityPluginCallsAreNotChecked) {
  // A null handler and a null authority are allowed: plugin calls go straight to the lookup, and
  // plain names fall through to not-found.
  CommandRouter router(nullptr, [](std::string_view) -> Plugin* { return nullptr; }, nullptr);
  EXPECT_EQ(route(router, "plugin:fs|read_text_file"), "err plugin fs not found");
  EXPECT_EQ(route(router, "anything"), "err Command anything not found");
}

TEST(CommandRouter, AHandlerThatThrowsStillAnswersOnce) {
  // The exception is caught and turned into one error answer naming the command; route still
  // checks that only one answer arrives.
  CommandRouter router([](CommandCall&) -> bool { throw std::runtime_error("boom"); }, nullptr, nullptr);
  EXPECT_EQ(route(router, "x"), "err internal error while running command x");
}

TEST(PluginCommandName, ParsesNameAndCommand) {
  auto parsed = parse_plugin_command("plugin:fs|read_text_file");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->plugin, "fs");
  EXPECT_EQ(parsed->command, "read_text_file");
  // Refused in order: no command part, an empty plugin, an empty command, no "plugin:" prefix, and
  // the prefix with a capital letter.
  for (const char* bad : {"plugin:fs", "plugin:|x", "plugin:fs|", "fs|x", "Plugin:fs|x"})
    EXPECT_FALSE(parse_plugin_command(bad)) << bad;
}

TEST(CallArguments, ParsesWithinLimitsAndExplainsFailures) {
  auto ok = parse_call_arguments("c", R"({"a":[1,2,{"b":"x"}]})");
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->IsObject());

  // kMaxJsonDepth brackets nest exactly at the limit and parse; one more pair is refused, and the
  // expected text shows the limit is 64.
  std::string deep(limits::kMaxJsonDepth, '[');
  deep += std::string(limits::kMaxJsonDepth, ']');
  EXPECT_TRUE(parse_call_arguments("c", deep));
  const std::string too_deep = "[" + deep + "]";
  auto refused = parse_call_arguments("c", too_deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "invalid args for command `c`: the arguments nest deeper than 64 levels");

  // Far deeper than any stack would survive with a recursive parser.
  const std::string abyss = std::string(1'000'000, '[');
  EXPECT_FALSE(parse_call_arguments("c", abyss));

  // Each is invalid JSON: an unclosed object, trailing text, an embedded NUL (the length 7 keeps
  // "\0" inside the string), empty text and a truncated literal.
  for (const std::string& bad : {std::string("{"), std::string("{\"a\":1}x"), std::string("{\"a\":\0}", 7),
                                std::string(""), std::string("nul")}) {
    auto failed = parse_call_arguments("c", bad);
    ASSERT_FALSE(failed) << bad;
    EXPECT_TRUE(failed.error().starts_with("invalid args for command `c`: the arguments are not valid JSON"))
        << failed.error();
  }
}

TEST(AppOrigin, DecidesOnTheParsedOrigin) {
  struct {
    const char* uri;
    bool app;
  } cases[] = {
      {"quarn://app/index.html", true},
      {"quarn://app", true},
      {"QUARN://APP/x?y#z", true},
      {"quarn://app:80/", false},
      {"quarn://user@app/", false},
      {"quarn://app.evil/", false},
      {"quarn://apps/", false},
      {"quarn://evil/quarn://app/", false},
      {"quarnx://app/", false},
      {"http://app/", false},
      {"http://127.0.0.1:8080/quarn://app", false},
      {"data:text/html,quarn://app", false},
      {"about:blank", false},
      {"quarn:app", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.uri), c.app) << c.uri;
  // The explicit length 18 keeps the NUL inside the view, so the host is read past it and refused.
  EXPECT_FALSE(is_app_origin(std::string_view("quarn://app\0.evil/", 18)));
}

}  // namespace
}  // namespace quarn::shell
