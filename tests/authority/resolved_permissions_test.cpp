// The resolved window permission sets: keys, grants, their order and the fs scope.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shell/authority/generated_authority.h"

namespace quarn::shell {
namespace {

using Texts = std::vector<std::string>;

// Checks the ResolvedPermissions of the runtime authority. allowed_commands maps each
// "plugin:group|command" key to every grant that allows it, kept unmerged, with the main window's
// grants before those of the standalone windows. The rest of the structure holds only the fs
// global scope. is_main tells the two window sets apart by their first window label. This works
// because main's grants name only "main", while the other grants' labels, checked below, begin
// with "help-video-player".
bool is_main(const CommandGrant& grant) { return grant.window_labels.front().text() == "main"; }

class ResolvedPermissionsTest : public ::testing::Test {
 protected:
  // One shared authority per suite, owned through the raw pointer from release() until
  // TearDownTestSuite.
  static void SetUpTestSuite() { authority_ = make_runtime_authority().release(); }
  static void TearDownTestSuite() { delete authority_; }
  static const ResolvedPermissions& resolved() { return authority_->resolved(); }
  static RuntimeAuthority* authority_;
};
RuntimeAuthority* ResolvedPermissionsTest::authority_ = nullptr;

TEST_F(ResolvedPermissionsTest, CommandMapHoldsEveryGrantUnmergedMainFirst) {
  const auto& commands = resolved().allowed_commands;
  // 120 keys: 95 shared by both window sets, 24 for main only and 1 for the standalone windows
  // only, as the next test splits them.
  EXPECT_EQ(commands.size(), 120u);
  std::size_t main_grants = 0, standalone_grants = 0;
  for (const auto& [key, grants] : commands) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with("plugin:"));
    ASSERT_FALSE(grants.empty());
    bool seen_standalone = false;
    for (const auto& grant : grants) {
      EXPECT_EQ(grant.context, PageOrigin::local);
      EXPECT_TRUE(grant.webview_labels.empty());
      EXPECT_FALSE(grant.scope_id.has_value());
      if (is_main(grant)) {
        // Once a standalone grant has been seen for a key, no main grant may follow.
        EXPECT_FALSE(seen_standalone) << "main's grants come first";
        EXPECT_EQ(grant.window_labels.size(), 1u);
        ++main_grants;
      } else {
        seen_standalone = true;
        Texts labels;
        for (const auto& label : grant.window_labels) labels.push_back(label.text());
        // The standalone grant names its four windows in byte order.
        EXPECT_EQ(labels, (Texts{"help-video-player", "notebook", "skill-floating", "skill-share"}));
        ++standalone_grants;
      }
    }
  }
  EXPECT_EQ(main_grants, 152u);
  EXPECT_EQ(standalone_grants, 125u);

  const auto count = [&](const std::string& key) {
    std::pair<int, int> n{0, 0};
    // Returns (main grants, standalone grants) for one key.
    for (const auto& grant : commands.at(key)) ++(is_main(grant) ? n.first : n.second);
    return n;
  };
  // A key may hold several grants from the same window set: scale_factor has three for main and
  // two for the standalone windows.
  EXPECT_EQ(count("plugin:window|scale_factor"), std::make_pair(3, 2));
  EXPECT_EQ(count("plugin:window|is_maximized"), std::make_pair(3, 2));
  EXPECT_EQ(count("plugin:event|listen"), std::make_pair(2, 2));
  EXPECT_EQ(count("plugin:window|title"), std::make_pair(2, 2));
  EXPECT_EQ(count("plugin:window|close"), std::make_pair(1, 1));
  EXPECT_EQ(count("plugin:fs|open"), std::make_pair(1, 0));
  EXPECT_EQ(count("plugin:window|destroy"), std::make_pair(0, 1));
}

TEST_F(ResolvedPermissionsTest, CommandsSplitByWindowSet) {
  std::map<std::string, std::size_t> groups_both;
  std::set<std::string> main_only, standalone_only;
  std::size_t both = 0;
  for (const auto& [key, grants] : resolved().allowed_commands) {
    bool main = false, standalone = false;
    for (const auto& grant : grants) (is_main(grant) ? main : standalone) = true;
    if (main && standalone) {
      ++both;
      // "plugin:" is 7 characters, so this takes the group up to the "|": "plugin:window|close"
      // gives "window".
      ++groups_both[key.substr(7, key.find('|') - 7)];
    } else {
      (main ? main_only : standalone_only).insert(key);
    }
  }
  EXPECT_EQ(both, 95u);
  // The per-group counts add up to 7+4+5+22+8+1+1+11+4+32, which is the 95 keys above.
  EXPECT_EQ(groups_both, (std::map<std::string, std::size_t>{{"app", 7}, {"event", 4}, {"image", 5}, {"menu", 22},
                                                              {"path", 8}, {"resources", 1}, {"shell", 1},
                                                              {"tray", 11}, {"webview", 4}, {"window", 32}}));
  EXPECT_EQ(main_only,
            (std::set<std::string>{
                "plugin:fs|create", "plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|open", "plugin:fs|read_dir",
                "plugin:fs|read_text_file", "plugin:fs|remove", "plugin:fs|write", "plugin:fs|write_file",
                "plugin:fs|write_text_file", "plugin:process|exit", "plugin:process|restart",
                "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
                "plugin:webview|create_webview_window", "plugin:window|create", "plugin:window|maximize",
                "plugin:window|minimize", "plugin:window|set_min_size", "plugin:window|set_position",
                "plugin:window|set_size", "plugin:window|toggle_maximize", "plugin:window|unminimize"}));
  EXPECT_EQ(standalone_only, std::set<std::string>{"plugin:window|destroy"});
}

TEST_F(ResolvedPermissionsTest, OnlyTheFsGlobalScopeAndNoDenials) {
  // No window set denies a command, scopes a command or sets an app ACL.
  EXPECT_TRUE(resolved().denied_commands.empty());
  EXPECT_TRUE(resolved().command_scopes.empty());
  EXPECT_FALSE(resolved().has_app_acl);
  ASSERT_EQ(resolved().global_scopes.size(), 1u);
  const ResolvedScope* fs = authority_->global_scope("fs");
  ASSERT_NE(fs, nullptr);
  // The fs patterns keep their written order. The last two are the texts "D:\**" and "C:\**" once
  // the C++ escapes are read.
  EXPECT_EQ(fs->allow, (std::vector<nlohmann::json>{"$RESOURCE/**", "$APP/**", "$CWD/**", "$APPDATA/**",
                                                     "$DOCUMENT/**", "D:\\**", "C:\\**"}));
  EXPECT_TRUE(fs->deny.empty());
  // A plugin without a global scope yields nullptr rather than an empty scope.
  EXPECT_EQ(authority_->global_scope("shell"), nullptr);
}

}  // namespace
}  // namespace quarn::shell
