// The release description: the fields of this build's platform, and every
// malformed description ends in an error that says what is wrong.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/plugins/updater/release_description.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/minisign_keys.h"

namespace quarn::shell::plugins {
namespace {

using nlohmann::json;

class ReleaseDescriptionTest : public ::testing::Test {
 protected:
  // `signature_` is the base64 of the whole signature file text for a small package. That is the
  // form the "signature" field carries.
  ReleaseDescriptionTest() : keys_(tree_.root(), "update") {
    signature_ = testing::base64_of(keys_.sign(tree_.file("package", "new program")));
  }

  // The windows entry's signature "x" is not a signature file, yet parsing for linux succeeds, so
  // only the requested platform's entry gets parsed.
  json description() const {
    return {{"version", "1.0.19"},
            {"notes", "Faster saves"},
            {"date", "2026-12-01T08:00:00Z"},
            {"platforms",
             {{"linux-x86_64", {{"url", "https://updates.quarn.app/quarn-1.0.19.AppImage"}, {"signature", signature_}}},
              {"windows-x86_64", {{"url", "https://updates.quarn.app/quarn-1.0.19.msi"}, {"signature", "x"}}}}}};
  }

  testing::FixtureTree tree_;
  testing::MinisignKeys keys_;
  std::string signature_;
};

TEST_F(ReleaseDescriptionTest, ReadsTheEntryOfThisPlatform) {
  // The key for this build's platform, which every call below passes explicitly.
  EXPECT_EQ(update_platform_key(), "linux-x86_64");
  auto release = parse_release_description(description().dump(), "linux-x86_64");
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(release->version_text, "1.0.19");
  EXPECT_EQ(release->notes, "Faster saves");
  EXPECT_EQ(release->date, "2026-12-01T08:00:00Z");
  EXPECT_EQ(release->package_url, "https://updates.quarn.app/quarn-1.0.19.AppImage");
  // The trusted comment comes from the parsed signature, so the signature field was fully parsed.
  EXPECT_EQ(release->signature.trusted_comment, "quarn test package");

  // A missing "notes" and a null "date" both read as absent.
  json bare = description();
  bare.erase("notes");
  bare["date"] = nullptr;
  release = parse_release_description(bare.dump(), "linux-x86_64");
  ASSERT_TRUE(release.ok()) << release.error();
  EXPECT_EQ(release->notes, std::nullopt);
  EXPECT_EQ(release->date, std::nullopt);
}

TEST_F(ReleaseDescriptionTest, MalformedDescriptionsAreRefused) {
  struct Case {
    std::function<void(json&)> change;
    std::string error;
  };
  // Each case changes one thing in a fresh valid description. The expected text omits the shared
  // "invalid release description: " prefix, which the loop adds.
  const Case cases[] = {
      {[](json& d) { d = json::array(); }, "not a JSON object"},
      {[](json& d) { d.erase("version"); }, "no \"version\""},
      {[](json& d) { d["version"] = 19; }, "\"version\" must be a string"},
      {[](json& d) { d["version"] = "v1.0.19"; }, "version \"v1.0.19\" is not a semantic version"},
      {[](json& d) { d["version"] = "1.0"; }, "version \"1.0\" is not a semantic version"},
      {[](json& d) { d["notes"] = json::object(); }, "\"notes\" must be a string"},
      {[](json& d) { d.erase("platforms"); }, "no \"platforms\" object"},
      {[](json& d) { d["platforms"].erase("linux-x86_64"); }, "no package for linux-x86_64"},
      {[](json& d) { d["platforms"]["linux-x86_64"]["url"] = "http://updates.quarn.app/q.AppImage"; },
       "the package address of linux-x86_64 is not an https URL"},
      {[](json& d) { d["platforms"]["linux-x86_64"]["url"] = "file:///tmp/q.AppImage"; },
       "the package address of linux-x86_64 is not an https URL"},
      {[](json& d) { d["platforms"]["linux-x86_64"].erase("signature"); }, "no signature for linux-x86_64"},
      {[](json& d) { d["platforms"]["linux-x86_64"]["signature"] = "c2hvcnQ="; },
       "invalid signature: not a minisign signature file"},
  };
  for (const Case& c : cases) {
    json d = description();
    c.change(d);
    auto release = parse_release_description(d.dump(), "linux-x86_64");
    ASSERT_FALSE(release.ok()) << c.error;
    EXPECT_EQ(release.error(), "invalid release description: " + c.error);
  }
  // Truncated JSON fails before any field is checked.
  EXPECT_EQ(parse_release_description("{\"version\": \"1.0.19\"", "linux-x86_64").error(),
            "invalid release description: not JSON");
}

}  // namespace
}  // namespace quarn::shell::plugins
