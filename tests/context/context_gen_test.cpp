// The generator fails the build on faulty inputs, naming the file and the fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using GeneratorRun = quarn::testing::ToolRun;

// Parsing into ordered_json keeps the key order, so dumping the loaded file back writes keys in
// their original order; a parse error throws and fails the test.
Json load(const fs::path& path) {
  std::ifstream in(path);
  return Json::parse(in);
}

// Creates the parent folders first; binary mode writes the bytes unchanged.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ContextGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and different tests out of one folder;
    // remove_all clears anything left by an earlier interrupted run.
    root_ = fs::temp_directory_path() /
            ("quarn-context-gen-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    icon_bytes_ = 4096;
    // Every test starts from the real configuration and package files and spoils only its
    // in-memory copies.
    config_ = load(fs::path(QUARN_SOURCE_ROOT_DIR) / "host/app-config.json");
    package_ = load(fs::path(QUARN_SOURCE_ROOT_DIR) / "host/package-info.json");
    // The smallest UI build the generator accepts: a dist folder with index.html and one asset.
    write(root_ / "frontend/dist/index.html", "<!doctype html>");
    write(root_ / "frontend/dist/assets/a.js", "export {}");
  }
  void TearDown() override { fs::remove_all(root_); }

 public:
  GeneratorRun generate() {
    // raw_config_ lets a test write text that is not valid JSON, which config_ cannot hold.
    write(root_ / "host/app-config.json", raw_config_ ? *raw_config_ : config_.dump(2));
    write(root_ / "host/package-info.json", package_.dump(2));
    // The icon is icon_bytes_ bytes of 0xff; 4096 is 32 x 32 pixels times 4 bytes of RGBA.
    write(root_ / "icon.rgba", std::string(icon_bytes_, '\xff'));
    // The paths are single-quoted so the command line survives spaces in the temporary folder.
    return quarn::testing::run_tool(std::string(QUARN_CONTEXT_GEN) + " --source-root '" + root_.string() +
                                    "' --config host/app-config.json --package host/package-info.json" +
                                    " --window-icon '" + (root_ / "icon.rgba").string() +
                                    "' --window-icon-size 32 --out-dir '" + (root_ / "out").string() + "'");
  }

  fs::path root_;
  Json config_, package_;
  std::optional<std::string> raw_config_;  // written instead of config_ when set
  std::size_t icon_bytes_ = 4096;          // the window icon: 32 x 32 RGBA
};

// Success needs both exit code 0 and both generated sources.
TEST_F(ContextGenerator, GoodInputsGenerateTheSources) {
  const GeneratorRun run = generate();
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::exists(root_ / "out/app_context.cpp"));
  EXPECT_TRUE(fs::exists(root_ / "out/app_assets.S"));
}

TEST_F(ContextGenerator, FaultyInputsFailWithFileAndFault) {
  struct Case {
    const char* name;
    std::function<void(ContextGenerator&)> spoil;
    std::string message;
  };
  // Each case spoils one input; the message is matched as a substring and names the file relative
  // to the source root, or the folder concerned.
  const std::vector<Case> cases = {
      {"missing width", [](ContextGenerator& t) { t.config_["windows"][0].erase("width"); },
       "host/app-config.json: missing key windows[0].width"},
      {"wrong type", [](ContextGenerator& t) { t.config_["windows"][0]["center"] = "yes"; },
       "host/app-config.json: expected a boolean, found a text at windows[0].center"},
      {"unknown key", [](ContextGenerator& t) { t.config_["app"]["tray"] = true; },
       "host/app-config.json: unknown key app.tray"},
      {"bad version", [](ContextGenerator& t) { t.config_["identity"]["version"] = "1.0"; },
       "host/app-config.json: not a semantic version"},
      {"bad dev url", [](ContextGenerator& t) { t.config_["build"]["devUrl"] = "localhost:5173"; },
       "host/app-config.json: not a URL"},
      {"duplicate label",
       [](ContextGenerator& t) { t.config_["windows"].push_back(t.config_["windows"][0]); },
       "host/app-config.json: duplicate window label at windows[1].label"},
      {"missing package key", [](ContextGenerator& t) { t.package_.erase("authors"); },
       "host/package-info.json: missing key authors"},
      {"missing dist", [](ContextGenerator& t) { t.config_["build"]["frontendDist"] = "../nowhere"; },
       "nowhere: the UI build folder does not exist"},
      {"no start page", [](ContextGenerator& t) { fs::remove(t.root_ / "frontend/dist/index.html"); },
       "frontend/dist: missing index.html"},
      // What the shell would accept and then ignore.
      {"incognito", [](ContextGenerator& t) { t.config_["windows"][0]["incognito"] = true; },
       "host/app-config.json: only false is supported at windows[0].incognito"},
      {"zoom keys", [](ContextGenerator& t) { t.config_["windows"][0]["zoomHotkeysEnabled"] = true; },
       "host/app-config.json: only false is supported at windows[0].zoomHotkeysEnabled"},
      {"no drag and drop", [](ContextGenerator& t) { t.config_["windows"][0]["dragDropEnabled"] = false; },
       "host/app-config.json: only true is supported at windows[0].dragDropEnabled"},
      {"frameless shadow", [](ContextGenerator& t) { t.config_["windows"][0]["shadow"] = true; },
       "host/app-config.json: must equal decorations (the desktop draws a window's shadow with its frame) at "
       "windows[0].shadow"},
      {"half a position", [](ContextGenerator& t) { t.config_["windows"][0]["y"] = 10; },
       "host/app-config.json: x and y are given together: missing at windows[0].x"},
      {"centred with a position",
       [](ContextGenerator& t) { t.config_["windows"][0]["x"] = t.config_["windows"][0]["y"] = 10; },
       "host/app-config.json: a centred window takes no position at windows[0].x"},
      {"content-security policy",
       [](ContextGenerator& t) { t.config_["security"]["contentSecurityPolicy"] = "default-src 'self'"; },
       "host/app-config.json: only null is supported at security.contentSecurityPolicy"},
      {"asset protocol", [](ContextGenerator& t) { t.config_["security"]["assetProtocol"] = true; },
       "host/app-config.json: only false is supported at security.assetProtocol"},
      {"window icon of another size", [](ContextGenerator& t) { t.icon_bytes_ = 4095; },
       "icon.rgba: the window icon has 4095 bytes, not the 4096 of 32x32 RGBA pixels"},
  };
  // Calling SetUp again for each case resets the folder, both JSON copies and the icon size, so
  // spoils never pile up; raw_config_ is not reset, and no case sets it.
  for (const auto& c : cases) {
    SetUp();
    c.spoil(*this);
    const GeneratorRun run = generate();
    // Every faulty input ends with exit code 1.
    EXPECT_EQ(run.exit_code, 1) << c.name << ": " << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.name << ": " << run.output;
  }
}

TEST_F(ContextGenerator, MalformedJsonIsNamed) {
  // The text stops after a key with no value, so the JSON parser fails.
  raw_config_ = "{\"identity\": ";
  const GeneratorRun run = generate();
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("host/app-config.json: malformed JSON"), std::string::npos) << run.output;
}

}  // namespace
