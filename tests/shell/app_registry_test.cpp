// The running application's plug-in and window registries, and the builder's order.
#include <gtest/gtest.h>

#include "shell/app/shell.h"
#include "shell/window/window_ref.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugins/process/process_plugin.h"
#include "shell/plugins/shell/shell_plugin.h"
#include "tests/support/fake_window.h"

namespace quarn::shell {
namespace {

// Test plug-in that adds its name to a shared list when initialise succeeds, or returns the given
// failure text without adding it. Tests use the list to see which plug-ins App initialised, and in
// what order.
class NamedPlugin : public Plugin {
 public:
  NamedPlugin(std::string name, std::vector<std::string>* joined, std::optional<std::string> failure = {})
      : name_(std::move(name)), joined_(joined), failure_(std::move(failure)) {}
  std::string_view name() const override { return name_; }
  Status initialise(App&) override {
    // The failure returns before the push, so a failing plug-in leaves no entry in the joined
    // list.
    if (failure_) return error(*failure_);
    joined_->push_back(name_);
    return ok_status();
  }

 private:
  std::string name_;
  std::vector<std::string>* joined_;
  std::optional<std::string> failure_;
};

using quarn::testing::FakeWindow;

// Gathers plug-in names in container order, so that the order of registration can be compared as a
// plain vector.
std::vector<std::string_view> names(const std::vector<std::unique_ptr<Plugin>>& plugins) {
  std::vector<std::string_view> out;
  for (const auto& plugin : plugins) out.push_back(plugin->name());
  return out;
}

// Chained plugin calls on the builder keep the plug-ins in the order they were added. This is
// checked through the names the real fs, shell and process plug-ins report.
TEST(ShellBuilder, KeepsPluginsInTheOrderAdded) {
  ShellBuilder builder;
  builder.plugin(plugins::make_fs_plugin()).plugin(plugins::make_shell_plugin()).plugin(plugins::make_process_plugin());
  EXPECT_EQ(names(builder.plugins()), (std::vector<std::string_view>{"fs", "shell", "process"}));
}

// add_plugin initialises each plug-in as it joins, so the joined list fills in call order.
// find_plugin matches the exact name only, with no case folding and no prefix match.
TEST(App, InitialisesPluginsAsTheyJoinAndFindsThemByName) {
  std::vector<std::string> joined;
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(app.add_plugin(std::make_unique<NamedPlugin>("fs", &joined)).ok());
  ASSERT_TRUE(app.add_plugin(std::make_unique<NamedPlugin>("updater", &joined)).ok());
  EXPECT_EQ(joined, (std::vector<std::string>{"fs", "updater"}));
  EXPECT_EQ(names(app.plugins()), (std::vector<std::string_view>{"fs", "updater"}));
  ASSERT_NE(app.find_plugin("updater"), nullptr);
  EXPECT_EQ(app.find_plugin("updater")->name(), "updater");
  EXPECT_EQ(app.find_plugin("Updater"), nullptr);
  EXPECT_EQ(app.find_plugin("update"), nullptr);
}

// A failed initialise becomes an add_plugin error that wraps the plug-in's own message. The
// plug-in is then left out of both lookup and the plug-in list.
TEST(App, APluginThatFailsToInitialiseIsNotAdded) {
  std::vector<std::string> joined;
  App app(AppContext{}, nullptr);
  auto added = app.add_plugin(std::make_unique<NamedPlugin>("updater", &joined, "bad settings"));
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "plugin updater failed to initialise: bad settings");
  EXPECT_EQ(app.find_plugin("updater"), nullptr);
  EXPECT_TRUE(app.plugins().empty());
}

TEST(App, RefusesASecondPluginOfTheSameName) {
  std::vector<std::string> joined;
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(app.add_plugin(std::make_unique<NamedPlugin>("fs", &joined)).ok());
  // The duplicate name is refused with an error that names it, and the first "fs" stays
  // registered.
  auto again = app.add_plugin(std::make_unique<NamedPlugin>("fs", &joined));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "plugin fs is already registered");
  EXPECT_EQ(joined.size(), 1u);  // the second one was never initialised
}

// Windows are keyed by their exact label: a second "main" is refused, lookup is case-sensitive,
// and forget_window removes the entry. FakeWindow supplies the label without any GTK window.
TEST(App, KeepsWindowsByLabel) {
  App app(AppContext{}, nullptr);
  ASSERT_TRUE(app.register_window(std::make_shared<FakeWindow>("main")).ok());
  auto duplicate = app.register_window(std::make_shared<FakeWindow>("main"));
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), "a window labelled \"main\" already exists");
  ASSERT_NE(app.window("main"), nullptr);
  EXPECT_EQ(app.window("Main"), nullptr);
  app.forget_window("main");
  EXPECT_EQ(app.window("main"), nullptr);
  EXPECT_TRUE(app.windows().empty());
}

}  // namespace
}  // namespace quarn::shell
