// The updater starts only from a settings entry it can use.
#include <gtest/gtest.h>

#include "shell/plugins/updater/updater_settings.h"

namespace quarn::shell::plugins {
namespace {

using Json = nlohmann::ordered_json;

// The shipped key: a minisign public key whose secret half was discarded.
constexpr const char* kPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzhBMzFFMDJEOUY4MDU1MApSV1JRQmZqWkFoNmplSThPaHFGRXo0a25W"
    "dmtKdlBuUnpid3lKT1ViMWI4ODVUUG5EME5RT3o3QQo=";

// Builds the entry as shipped: one https endpoint, the public key, and a windows object with an
// install mode. Each refusal case below changes one part of a fresh copy.
Json shipped() {
  return Json::parse(std::string(R"({"endpoints": ["https://updates.quarn.app/latest.json"], "pubkey": ")") + kPubkey +
                     R"(", "windows": {"installMode": "passive"}})");
}

// A usable entry yields its endpoint list unchanged, a parsed public key whose id key_id_text
// prints, and the install mode from the windows object.
TEST(UpdaterSettings, AcceptsTheShippedEntry) {
  const Json entry = shipped();
  auto settings = parse_updater_settings(&entry);
  ASSERT_TRUE(settings.ok()) << settings.error();
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://updates.quarn.app/latest.json"});
  EXPECT_EQ(key_id_text(settings->public_key.key_id), "78A31E02D9F80550");
  EXPECT_EQ(settings->install_mode, InstallMode::passive);
}

// Each case breaks one field of the shipped entry. Errors name the field, and a bad endpoint or
// install mode is quoted back. A non-string endpoint is shown in its JSON form without quotes, as
// the number case shows with 5.
TEST(UpdaterSettings, RefusesEntriesItCannotUse) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string error;
  };
  const Case cases[] = {
      {"not an object", [](Json& e) { e = Json::array(); }, "updater settings must be an object"},
      {"no endpoints", [](Json& e) { e.erase("endpoints"); }, "updater endpoints must be a list of URLs"},
      {"endpoints a string", [](Json& e) { e["endpoints"] = "https://x/latest.json"; },
       "updater endpoints must be a list of URLs"},
      {"no endpoint in the list", [](Json& e) { e["endpoints"] = Json::array(); },
       "updater endpoints must be a list of URLs"},
      {"endpoint a number", [](Json& e) { e["endpoints"] = Json::array({5}); },
       "updater endpoint 5 is not an https URL"},
      {"endpoint not a URL", [](Json& e) { e["endpoints"] = Json::array({"latest.json"}); },
       "updater endpoint \"latest.json\" is not an https URL"},
      {"endpoint of another scheme", [](Json& e) { e["endpoints"] = Json::array({"file:///tmp/latest.json"}); },
       "updater endpoint \"file:///tmp/latest.json\" is not an https URL"},
      {"plain http endpoint", [](Json& e) { e["endpoints"] = Json::array({"http://updates.quarn.app/latest.json"}); },
       "updater endpoint \"http://updates.quarn.app/latest.json\" is not an https URL"},
      {"no pubkey", [](Json& e) { e.erase("pubkey"); }, "updater pubkey must be a string"},
      {"pubkey not base64", [](Json& e) { e["pubkey"] = "not base64!"; }, "updater pubkey is not valid base64"},
      {"pubkey not a key file", [](Json& e) { e["pubkey"] = "aGVsbG8K"; },
       "updater pubkey is not a minisign public key"},
      {"windows not an object", [](Json& e) { e["windows"] = "passive"; },
       "updater windows settings must be an object"},
      {"unknown install mode", [](Json& e) { e["windows"]["installMode"] = "silent"; },
       "updater installMode \"silent\" is not one of basicUi, quiet, passive"},
  };
  for (const auto& c : cases) {
    // A fresh entry for each case keeps one case's change from carrying into the next.
    Json entry = shipped();
    c.change(entry);
    auto settings = parse_updater_settings(&entry);
    ASSERT_FALSE(settings.ok()) << c.what;
    EXPECT_EQ(settings.error(), c.error) << c.what;
  }
  // A null pointer stands for an absent updater entry and gets its own message, distinct from the
  // not-an-object one.
  EXPECT_EQ(parse_updater_settings(nullptr).error(), "the plugin settings have no updater entry");
}

// Without a windows object the mode defaults to passive. The configuration names quiet and basicUi
// map to quiet and basic_ui.
TEST(UpdaterSettings, InstallModeIsOptionalAndEachModeIsRead) {
  Json entry = shipped();
  entry.erase("windows");
  EXPECT_EQ(parse_updater_settings(&entry)->install_mode, InstallMode::passive);
  entry["windows"] = {{"installMode", "quiet"}};
  EXPECT_EQ(parse_updater_settings(&entry)->install_mode, InstallMode::quiet);
  entry["windows"] = {{"installMode", "basicUi"}};
  EXPECT_EQ(parse_updater_settings(&entry)->install_mode, InstallMode::basic_ui);
  // The installer step is told the mode by the configuration's own name.
  for (const auto& [name, mode] : kInstallModes) EXPECT_EQ(install_mode_name(mode), name);
}

}  // namespace
}  // namespace quarn::shell::plugins
