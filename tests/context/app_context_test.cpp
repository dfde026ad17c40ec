// The generated application context: the configuration and package values it
// must carry, its determinism, and its two stops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "shell/context/app_context.h"
#include "shell/context/context_stops.h"
#include "shell/context/fail_fast_allocation.h"

namespace quarn::shell {
namespace {

// Builds the context once, on the first call, through a function-local static, and hands every
// later test the same const reference; the object is made with new and never deleted, so it stays
// valid until the process ends.
const AppContext& context() {
  static const AppContext* built = [] {
    auto* c = new AppContext;
    build_app_context(c);
    return c;
  }();
  return *built;
}

// The expected values mirror the configuration the generator was given; dev_url is compared as an
// already parsed ParsedUrl, so a malformed development URL never reaches the context, because
// generation stops on it first.
TEST(AppContext, IdentitySwitchesSecurityAndBuild) {
  const AppConfiguration& c = context().configuration;
  EXPECT_EQ(c.product_name, "砚舟写作");
  EXPECT_EQ(c.version, "1.0.18");
  EXPECT_EQ(c.identifier, "com.quarn.app");
  EXPECT_TRUE(c.with_global_api);
  EXPECT_FALSE(c.content_security_policy.has_value());
  EXPECT_EQ(c.pattern, "brownfield");
  EXPECT_FALSE(c.asset_protocol_enabled);
  EXPECT_EQ(c.dev_url, (ParsedUrl{"http", "localhost", 5173, "/"}));
  EXPECT_EQ(c.frontend_dist, "../frontend/dist");
  EXPECT_TRUE(c.bundle_active);
  EXPECT_EQ(c.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                      "icons/128x128@2x.png", "icons/icon.icns",
                                                      "icons/icon.ico"}));
}

TEST(AppContext, OneMainWindowAwayFromDefaultsOnlyWhereConfigured) {
  const auto& windows = context().configuration.windows;
  ASSERT_EQ(windows.size(), 1u);
  // Starting from a default-constructed definition and overriding only the configured fields makes
  // the single equality also prove that every other field still holds the shell's default.
  WindowDefinition expected;  // the shell's defaults
  expected.label = "main";
  expected.url = "index.html";
  expected.title = "砚舟写作";
  expected.width = 392;
  expected.height = 520;
  expected.min_width = 360;
  expected.min_height = 460;
  expected.center = true;
  expected.transparent = true;
  expected.decorations = false;
  // shadow stays false together with decorations, since the generator refuses a shadow that
  // differs from decorations.
  expected.shadow = false;
  EXPECT_EQ(windows[0], expected);
  // min_width and min_height are optional and are dereferenced here because they are configured;
  // the minimums must stay below the initial size, e.g. 360 < 392 and 460 < 520.
  EXPECT_LT(*windows[0].min_width, windows[0].width);
  EXPECT_LT(*windows[0].min_height, windows[0].height);
}

TEST(AppContext, PluginSettingsHoldOnlyTheUpdaterWithItsThreeKeysInOrder) {
  const auto& plugins = context().configuration.plugins;
  ASSERT_EQ(plugins.size(), 1u);
  const auto& updater = plugins.at("updater");
  ASSERT_TRUE(updater.is_object());
  std::vector<std::string> keys;
  // Collecting the keys through items() compares the order ordered_json keeps, not only which keys
  // exist.
  for (const auto& [key, value] : updater.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  EXPECT_EQ(updater["endpoints"], nlohmann::ordered_json::array({"https://updates.quarn.app/latest.json"}));
  // Only the key's length, 152 characters, is checked, not its content.
  const std::string pubkey = updater["pubkey"];
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_EQ(updater["windows"], nlohmann::ordered_json({{"installMode", "passive"}}));
}

TEST(AppContext, PackageInformation) {
  const PackageInformation& p = context().package_info;
  EXPECT_EQ(p.name, context().configuration.product_name);
  // An empty pre_release makes this a release, which ranks above its own candidate 1.0.18-rc.1 and
  // below 1.0.19 and 1.1.0.
  EXPECT_EQ(p.version, (SemanticVersion{1, 0, 18, "", ""}));
  EXPECT_TRUE(p.version.pre_release.empty());
  EXPECT_EQ(compare_precedence(p.version, *parse_semantic_version("1.0.18")), std::strong_ordering::equal);
  EXPECT_LT(p.version, *parse_semantic_version("1.0.19"));
  EXPECT_LT(p.version, *parse_semantic_version("1.1.0"));
  EXPECT_GT(p.version, *parse_semantic_version("1.0.18-rc.1"));
  EXPECT_EQ(p.authors, "you");
  // The description is checked only by its length and one word it must contain.
  EXPECT_EQ(p.description.size(), 32u);
  EXPECT_NE(p.description.find("FastAPI"), std::string_view::npos);
  EXPECT_EQ(p.package_name, "quarn-app");
}

TEST(AppContext, PartsLeftForLaterStepsAndTheAssetRecord) {
  const AppContext& c = context();
  EXPECT_FALSE(c.app_icon.has_value());
  ASSERT_NE(c.assets, nullptr);
  // Asset paths are looked up with a leading slash.
  EXPECT_FALSE(c.assets->entries().empty());
  EXPECT_TRUE(c.assets->lookup("/index.html").has_value());
}

// The global-API switch is on: five scripts, back to back in read-only data,
// each ending with one line feed, core first; the others attach a namespace.
TEST(AppContext, TheFiveGlobalApiScriptsInOrder) {
  const AppContext& c = context();
  ASSERT_TRUE(c.global_api_scripts.has_value());
  const auto scripts = *c.global_api_scripts;
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_NE(scripts[0].find("window.__QUARN__ = api;"), std::string_view::npos);
  // names[i - 1] pairs script i with its namespace, because script 0 is the core and attaches
  // none.
  const char* names[] = {"fs", "process", "shell", "updater"};
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    SCOPED_TRACE(i);
    // At least two characters, so that the index size() - 2 is valid below.
    ASSERT_GE(scripts[i].size(), 2u);
    EXPECT_EQ(scripts[i].back(), '\n');
    // The character before the final line feed is not a line feed: each script ends with exactly
    // one.
    EXPECT_NE(scripts[i][scripts[i].size() - 2], '\n');
    if (i > 0) {
      // Each script begins exactly where the previous one ends, so the five form one contiguous
      // block.
      EXPECT_EQ(scripts[i].data(), scripts[i - 1].data() + scripts[i - 1].size());
      const std::string attaches = std::string("Object.defineProperty(api, '") + names[i - 1] + "'";
      EXPECT_NE(scripts[i].find(attaches), std::string_view::npos);
    }
  }
}

// Equal values could come from copies; equal data() pointers across two separate builds show both
// contexts point into the same constant storage.
TEST(AppContext, TwoBuildsAreEqualAndShareTheConstantTables) {
  AppContext a, b;
  build_app_context(&a);
  build_app_context(&b);
  EXPECT_EQ(a.configuration, b.configuration);
  EXPECT_EQ(a.package_info, b.package_info);
  // Constant texts and asset bytes are referenced in place, never copied.
  EXPECT_EQ(a.package_info.description.data(), b.package_info.description.data());
  ASSERT_EQ(a.assets->entries().size(), b.assets->entries().size());
  EXPECT_EQ(a.assets->entries().data(), b.assets->entries().data());
  EXPECT_EQ(a.assets->entries()[0].stored.data(), b.assets->entries()[0].stored.data());
}

#ifdef QUARN_TEST_HOOKS
// Clearing the variable in TearDown keeps a fault chosen here from reaching later tests in the
// same process, including the shared context().
class ContextFault : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("QUARN_TEST_CONTEXT_FAULT"); }
};

TEST_F(ContextFault, ConstantThatDoesNotParseStopsWithTheErrorAndTheCallPosition) {
  struct Case {
    const char* fault;
    const char* error;
  };
  // Each case names the constant to corrupt through the environment variable; the expected texts
  // are the semantic-version and URL parsers' own errors.
  for (const Case& c : {Case{"version", "unexpected end of input while parsing minor version number"},
                        Case{"url", "invalid port number"}}) {
    setenv("QUARN_TEST_CONTEXT_FAULT", c.fault, 1);
    AppContext out;
    // __LINE__ + 2 is the line of the build_app_context call below, so the stop must report the
    // caller's file and line; moving that call breaks the arithmetic.
    const int line = __LINE__ + 2;
    try {
      build_app_context(&out);
      // Reached only when the build returned instead of throwing.
      ADD_FAILURE() << c.fault << ": no stop";
    } catch (const ContextBuildStop& stop) {
      const std::string message = stop.what();
      EXPECT_NE(message.find(c.error), std::string::npos) << message;
      EXPECT_NE(message.find(std::string("app_context_test.cpp:") + std::to_string(line) + ":"),
                std::string::npos)
          << message;
    }
    // Nothing was written into the caller's place.
    EXPECT_TRUE(out.configuration.windows.empty()) << c.fault;
    // assets is still null as well, so the build publishes into out only after every part
    // succeeded.
    EXPECT_EQ(out.assets, nullptr) << c.fault;
  }
}

// EXPECT_DEATH runs the block in a child, which inherits the variable set just before; the message
// must match, so the process ends at the failing allocation instead of throwing bad_alloc.
TEST_F(ContextFault, AllocationFailureWhileBuildingEndsTheProcessAtOnce) {
  setenv("QUARN_TEST_CONTEXT_FAULT", "alloc", 1);
  EXPECT_DEATH(
      {
        AppContext out;
        build_app_context(&out);
      },
      "memory allocation of [0-9]+ bytes failed");
}

TEST(FailFastAllocation, OutsideTheBuildAFailedAllocationThrowsAsUsual) {
  // Each call arms a failure of the next allocation only, so it is re-armed before every checked
  // allocation.
  fail_next_allocation_for_test();
  EXPECT_THROW((void)::operator new(64), std::bad_alloc);
  fail_next_allocation_for_test();
  // The nothrow form reports the armed failure as a null result.
  EXPECT_EQ(::operator new(64, std::nothrow), nullptr);
  // The scope ends with the build: normal behaviour returns afterwards.
  { FailFastAllocationScope scope; }
  fail_next_allocation_for_test();
  // The array form is checked after the scope has ended, showing normal behaviour is restored.
  EXPECT_THROW((void)::operator new[](8), std::bad_alloc);
}
#endif

}  // namespace
}  // namespace quarn::shell
