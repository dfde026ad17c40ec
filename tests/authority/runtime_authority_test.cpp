// The check every "plugin:" call passes: origin, command map and the caller's
// window label, against the generated window permission sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/authority/generated_authority.h"

namespace quarn::shell {
namespace {

// The windows other than "main"; the next test expects each of them to be refused file, process,
// updater and window-creation commands.
const std::vector<std::string> kStandalone = {"help-video-player", "notebook", "skill-floating", "skill-share"};
// Every generated window label, "main" included; used to show commands that no window's permission
// set grants.
const std::vector<std::string> kAllWindows = {"main", "help-video-player", "notebook", "skill-floating",
                                              "skill-share"};

// Fixture sharing one authority, built once for the whole suite; the tests only read it, so their
// order does not matter.
class RuntimeAuthorityTest : public ::testing::Test {
 protected:
  // The pointer is released from make_runtime_authority's unique_ptr into a static so it outlives
  // each test; TearDownTestSuite deletes it once.
  static void SetUpTestSuite() { authority_ = make_runtime_authority().release(); }
  static void TearDownTestSuite() { delete authority_; }
  // Each window's page has a webview label equal to its window label.
  static std::optional<std::string> check(const std::string& command, const std::string& window,
                                          PageOrigin origin = PageOrigin::local) {
    // Returns std::nullopt when the call is allowed, otherwise the refusal text.
    return authority_->check(command, window, window, origin);
  }
  static std::vector<std::string> catalogue_commands(const std::string& group) {
    std::vector<std::string> out;
    // The fs, process, updater and shell groups are catalogue keys as they stand; any other group
    // gets a "core:" prefix, so "window" is looked up as "core:window".
    const std::string key = group == "fs" || group == "process" || group == "updater" || group == "shell"
                                ? group
                                : "core:" + group;
    // at() throws if the key is absent, which fails the test rather than yielding an empty list.
    for (const auto& [id, p] : authority_->catalogue().at(key).permissions) {
      // Only "deny-" permissions that deny exactly one command are taken, giving one command per
      // permission. For example, a deny permission of group "fs" denying "read_file" yields
      // "plugin:fs|read_file".
      if (id.starts_with("deny-") && p.commands_denied.size() == 1) {
        out.push_back("plugin:" + group + "|" + p.commands_denied.front());
      }
    }
    return out;
  }
  static RuntimeAuthority* authority_;
};
RuntimeAuthority* RuntimeAuthorityTest::authority_ = nullptr;

TEST_F(RuntimeAuthorityTest, ChecksByTheCallersOwnLabel) {
  struct Case {
    std::string command;
    std::string window;
    bool allowed;
  };
  // Allowed cases expect no refusal; refused ones expect the exact refusal text, including an
  // unknown plugin and a bare "plugin:".
  const std::vector<Case> cases = {
      {"plugin:window|set_title", "main", true},  // main's own grant decides, whatever the target window
      {"plugin:window|set_title", "help-video-player", true},
      {"plugin:window|set_always_on_top", "help-video-player", true},
      {"plugin:window|destroy", "main", false},
      {"plugin:window|close", "main", true},
      {"plugin:window|destroy", "skill-floating", true},
      {"plugin:window|scale_factor", "main", true},  // three grants, same effect as one
      {"plugin:window|is_maximized", "notebook", true},
      {"plugin:event|listen", "skill-share", true},
      {"plugin:shell|open", "notebook", true},
      {"plugin:fs|write_file", "main", true},
      {"plugin:fs|open", "main", true},  // reached through allow-write-file
      {"plugin:updater|download_and_install", "main", true},
      {"plugin:app|shell_version", "skill-share", true},
      {"plugin:window|set_decorations", "main", false},
      {"plugin:fs|stat", "main", false},
      {"plugin:nothing|here", "main", false},
      {"plugin:", "main", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " from " + c.window);
    const auto refusal = check(c.command, c.window);
    if (c.allowed) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      EXPECT_EQ(refusal, "Command " + c.command + " not allowed by ACL");
    }
  }
}

TEST_F(RuntimeAuthorityTest, StandaloneWindowsCannotOpenWindowsUseFilesRestartOrUpdate) {
  std::vector<std::string> refused = catalogue_commands("fs");
  for (const auto& group : {"process", "updater"}) {
    for (auto& command : catalogue_commands(group)) refused.push_back(command);
  }
  refused.push_back("plugin:webview|create_webview_window");
  refused.push_back("plugin:window|create");
  // 25 fs, 2 process, 4 updater and 2 window-creation commands. The test stops here if the
  // generated catalogue changes size, rather than silently checking fewer commands.
  ASSERT_EQ(refused.size(), 25u + 2u + 4u + 2u);
  for (const auto& window : kStandalone) {
    for (const auto& command : refused) {
      EXPECT_EQ(check(command, window), "Command " + command + " not allowed by ACL") << window;
    }
  }
}

// Each command is refused from every window, because no generated permission set includes it.
TEST_F(RuntimeAuthorityTest, CommandsGrantedToNoWindow) {
  for (const auto& window : kAllWindows) {
    for (const char* command : {"plugin:updater|install", "plugin:fs|read_file", "plugin:shell|execute",
                                "plugin:window|hide", "plugin:window|center", "plugin:fs|rename",
                                "plugin:app|default_window_icon"}) {
      EXPECT_NE(check(command, window), std::nullopt) << command << " from " << window;
    }
  }
}

// Unknown labels, labels differing in case or by a suffix, and remote pages get
// no "plugin:" command at all, yet the program's own commands stay open to them.
TEST_F(RuntimeAuthorityTest, OtherLabelsAndRemotePagesGetNoPluginCommand) {
  std::vector<std::string> every_key;
  // Collects every command any window may call, so the loop below can show that all of them are
  // closed to the odd callers.
  for (const auto& [key, grants] : authority_->resolved().allowed_commands) every_key.push_back(key);
  struct Caller {
    std::string window;
    PageOrigin origin;
  };
  const std::vector<Caller> callers = {{"settings", PageOrigin::local}, {"Main", PageOrigin::local},
                                       {"main2", PageOrigin::local},    {"notebook ", PageOrigin::local},
                                       {"", PageOrigin::local},         {"main", PageOrigin::remote},
                                       {"notebook", PageOrigin::remote}};
  for (const auto& caller : callers) {
    SCOPED_TRACE("window \"" + caller.window + "\"" + (caller.origin == PageOrigin::remote ? " remote" : ""));
    // Any refusal is enough here; the exact text is checked once, for event listen, just below.
    for (const auto& key : every_key) EXPECT_NE(check(key, caller.window, caller.origin), std::nullopt) << key;
    EXPECT_EQ(check("plugin:event|listen", caller.window, caller.origin),
              "Command plugin:event|listen not allowed by ACL");
    // Names without the "plugin:" prefix skip the permission check; "plugin_like_name" shows that
    // the prefix needs the colon.
    for (const char* own : {"keychain_get", "open_url", "save_export_file", "plugin_like_name"}) {
      EXPECT_EQ(check(own, caller.window, caller.origin), std::nullopt) << own;
    }
  }
}

TEST_F(RuntimeAuthorityTest, OnlyTheWindowLabelCountsNotTheWebviewLabel) {
  // The grant follows the first label, the window's: a "main" window holding a "notebook" webview
  // may create windows, and the reverse may not.
  EXPECT_EQ(authority_->check("plugin:window|create", "main", "notebook", PageOrigin::local), std::nullopt);
  EXPECT_NE(authority_->check("plugin:window|create", "notebook", "main", PageOrigin::local), std::nullopt);
}

// Hand-made grants with what the generated sets lack: wildcard labels, a
// denial, a remote grant and repeated grants.
TEST(RuntimeAuthorityRules, WildcardsDenialsAndOriginsAnswerPerGrant) {
  // value() assumes every label compiles as a glob.
  const auto patterns = [](std::initializer_list<std::string_view> labels) {
    std::vector<GlobPattern> out;
    for (const auto label : labels) out.push_back(GlobPattern::compile(label).value());
    return out;
  };
  const auto grant = [&](PageOrigin origin, std::initializer_list<std::string_view> windows,
                         std::initializer_list<std::string_view> webviews = {}) {
    // A grant carries an origin, window-label patterns and webview-label patterns; the last field
    // is left empty here.
    return CommandGrant{origin, patterns(windows), patterns(webviews), std::nullopt};
  };
  ResolvedPermissions resolved;
  // Two grants for one command: a caller matching either of them is allowed.
  resolved.allowed_commands["plugin:a|wild"] = {grant(PageOrigin::local, {"skill-*"}),
                                                grant(PageOrigin::local, {"main"})};
  // Allowed for every window by "*", while the denial for "notebook" below overrides it for that
  // window only.
  resolved.allowed_commands["plugin:a|denied"] = {grant(PageOrigin::local, {"*"})};
  resolved.denied_commands["plugin:a|denied"] = {grant(PageOrigin::local, {"notebook"})};
  // A repeated remote grant admits remote "main" calls but never local ones.
  resolved.allowed_commands["plugin:a|remote"] = {grant(PageOrigin::remote, {"main"}),
                                                  grant(PageOrigin::remote, {"main"})};
  // No window patterns, only a webview pattern: "?" matches one character, so "panel-1" passes and
  // "panel-12" does not, and a window label of "panel-1" does not count.
  resolved.allowed_commands["plugin:a|webview"] = {grant(PageOrigin::local, {}, {"panel-?"})};
  // The authority is built from an empty first argument and the resolved grants above alone.
  const RuntimeAuthority authority({}, std::move(resolved));

  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    PageOrigin origin;
    bool allowed;
  };
  constexpr auto local = PageOrigin::local;
  constexpr auto remote = PageOrigin::remote;
  for (const Case& c : {Case{"plugin:a|wild", "skill-share", "x", local, true},
                        Case{"plugin:a|wild", "main", "x", local, true},
                        Case{"plugin:a|wild", "skill", "x", local, false},
                        Case{"plugin:a|wild", "skill-share", "x", remote, false},
                        Case{"plugin:a|denied", "main", "x", local, true},
                        Case{"plugin:a|denied", "notebook", "x", local, false},
                        Case{"plugin:a|remote", "main", "main", remote, true},
                        Case{"plugin:a|remote", "main", "main", local, false},
                        Case{"plugin:a|webview", "any", "panel-1", local, true},
                        Case{"plugin:a|webview", "any", "panel-12", local, false},
                        Case{"plugin:a|webview", "panel-1", "any", local, false}}) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window + "/" + c.webview);
    // The window and webview labels differ in these cases, so each grant is checked against the
    // label it names.
    const auto refusal = authority.check(c.command, c.window, c.webview, c.origin);
    if (c.allowed) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace quarn::shell
