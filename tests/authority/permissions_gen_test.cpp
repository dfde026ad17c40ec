// The generator refuses malformed permission data with the file and the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/permissions_gen/emit_authority.h"
#include "tools/permissions_gen/permission_model.h"

namespace quarn::permissions_gen {
namespace {

using Json = nlohmann::ordered_json;

// Checks the permission generator on small hand-written inputs. load_manifest validates one
// manifest's JSON and prefixes its errors with the file name. validate_references checks names
// across a whole Catalogue. resolve applies window permission sets to a catalogue. small_catalogue
// is what the window-set cases resolve against: a core:window manifest whose default set is
// written through default_commands, and an fs manifest with a scope permission and explicit
// default_members. read_json_file and cpp_literal are checked for repeated keys and for escaping.
Catalogue small_catalogue() {
  Catalogue catalogue;
  const std::vector<Json> manifests = {
      Json::parse(R"({"key": "core:window", "default_commands": ["title"], "commands": ["close"]})"),
      Json::parse(R"({"key": "fs", "commands": ["read_file"], "permissions": {"scope": {}},
                      "default_members": ["allow-read-file"]})"),
  };
  for (const auto& data : manifests) {
    auto loaded = load_manifest(data, "test.json");
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    catalogue.manifests.emplace(loaded->key, std::move(loaded).value());
  }
  return catalogue;
}

TEST(PermissionsGenTest, MalformedManifestsAreRefused) {
  struct Case {
    const char* manifest;
    const char* error;
  };
  // load_manifest errors start with the file name passed in. The default set must be written in
  // exactly one of two forms, and leaving both out is also refused. A command "a" already yields
  // the permission "allow-a", so defining "allow-a" again is a duplicate. allow_covers must name
  // listed commands.
  const std::vector<Case> cases = {
      {R"({"key": "core:x", "commands": ["a"], "default_commands": ["b"], "colour": 1})",
       "m.json: unknown key \"colour\" in the manifest"},
      {R"({"commands": ["a"]})", "m.json: the manifest needs a text \"key\""},
      {R"({"key": "p", "commands": ["a", "a"], "default_members": ["allow-a"]})",
       "m.json: command \"a\" listed twice"},
      {R"({"key": "p", "commands": ["Read-File"], "default_members": ["allow-a"]})",
       "m.json: invalid command name \"Read-File\""},
      {R"({"key": "p", "commands": ["a"]})", "m.json: the manifest has no default set"},
      {R"({"key": "p", "default_commands": ["a"], "default_members": ["allow-a"]})",
       "m.json: write the default set either as \"default_commands\" or as \"default_members\""},
      {R"({"key": "p", "default_commands": ["a"], "permissions": {"all": {"allow": ["a", "typo"]}}})",
       "m.json: permission \"all\" names unknown command \"typo\""},
      {R"({"key": "p", "default_commands": ["a"], "permissions": {"allow-a": {}}})",
       "m.json: permission \"allow-a\" defined twice"},
      {R"({"key": "p", "default_commands": ["a"], "allow_covers": {"b": ["a"]}})",
       "m.json: \"allow_covers\" names unknown command \"b\""},
      {R"({"key": "p", "default_commands": ["a"], "permission_sets": {"s": []}})",
       "m.json: permission set \"s\" has no members"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_manifest(Json::parse(c.manifest), "m.json");
    ASSERT_FALSE(loaded.ok()) << c.manifest;
    EXPECT_EQ(loaded.error(), c.error);
  }
}

TEST(PermissionsGenTest, BadReferencesAndCyclesAreRefused) {
  struct Case {
    const char* manifest;
    const char* error;
  };
  // Cross-reference errors name the manifest key, not the file. The cycle s1 to s2 and back to s1
  // is reported as s1 including itself, with the set written as "p:s1".
  const std::vector<Case> cases = {
      {R"({"key": "p", "commands": ["a"], "default_members": ["allow-b"]})",
       "manifest \"p\": unknown permission \"allow-b\""},
      {R"({"key": "p", "commands": ["a"], "default_members": ["other:allow-a"]})",
       "manifest \"p\": unknown permission \"other:allow-a\""},
      {R"({"key": "p", "commands": ["a"], "default_members": ["s1"],
           "permission_sets": {"s1": ["s2"], "s2": ["allow-a", "s1"]}})",
       "manifest \"p\": permission set \"p:s1\" includes itself"},
  };
  for (const auto& c : cases) {
    Catalogue catalogue;
    auto loaded = load_manifest(Json::parse(c.manifest), "m.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    catalogue.manifests.emplace(loaded->key, std::move(loaded).value());
    const auto status = validate_references(catalogue);
    ASSERT_FALSE(status.ok()) << c.manifest;
    EXPECT_EQ(status.error(), c.error);
  }
}

TEST(PermissionsGenTest, MalformedWindowSetsAreRefused) {
  const Catalogue catalogue = small_catalogue();
  struct Case {
    const char* window_set;
    const char* error;
  };
  // Window sets must use manifest-qualified permission names and name at least one window. Labels
  // must compile as globs. Commands go only to local pages. A scope may be attached only to a
  // permission that grants no command, and the fs scope entries must be texts or {"path": text}
  // objects.
  const std::vector<Case> cases = {
      {R"({"identifier": "w", "windows": ["main"], "permissions": ["core:window:allow-clos"]})",
       "w.json: unknown permission \"core:window:allow-clos\""},
      {R"({"identifier": "w", "windows": ["main"], "permissions": ["allow-close"]})",
       "w.json: permission \"allow-close\" must name its manifest (\"fs:allow-exists\")"},
      {R"({"identifier": "w", "windows": [], "permissions": []})", "w.json: the window permission set names no window"},
      {R"({"identifier": "w", "windows": ["ma[in"], "permissions": []})",
       "w.json: label \"ma[in\": Pattern syntax error near position 2: unclosed character class"},
      {R"({"identifier": "w", "windows": ["main"], "local": false, "permissions": []})",
       "w.json: only local pages can be granted commands (\"local\": true)"},
      {R"({"identifier": "w", "windows": ["main"], "permissions": [{"identifier": "fs:allow-read-file",
           "allow": ["$APPDATA/**"]}]})",
       "w.json: scope on \"fs:allow-read-file\", which grants commands, is not supported: list the scope "
       "permission apart"},
      {R"({"identifier": "w", "windows": ["main"], "permissions": [{"identifier": "fs:scope", "allow": [1]}]})",
       "w.json: \"fs:scope\" \"allow\" entries must be path texts or {\"path\": text} objects"},
  };
  for (const auto& c : cases) {
    // resolve takes each window set together with its file name, which prefixes the error.
    const auto resolved = resolve(catalogue, {{Json::parse(c.window_set), "w.json"}});
    ASSERT_FALSE(resolved.ok()) << c.window_set;
    EXPECT_EQ(resolved.error(), c.error);
  }
}

TEST(PermissionsGenTest, RepeatedKeysInAFileAreRefused) {
  // A parsed JSON object holds one value per key, so the repeated key can only be seen in the raw
  // text; the check therefore goes through a real file.
  const auto file = std::filesystem::temp_directory_path() / "quarn-permissions-gen-duplicate.json";
  std::ofstream(file) << R"({"key": "p", "commands": ["a"], "commands": ["b"]})";
  const auto data = read_json_file(file);
  // The file is removed before the assertions so a failing ASSERT does not leave it behind.
  std::filesystem::remove(file);
  ASSERT_FALSE(data.ok());
  EXPECT_EQ(data.error(), file.string() + ": key \"commands\" written twice in one object");
}

TEST(PermissionsGenTest, LiteralsSurviveAnyText) {
  EXPECT_EQ(cpp_literal("D:\\**"), "\"D:\\\\**\"");
  // Backslash and quote get a backslash, and "?" is written as the octal escape \077.
  EXPECT_EQ(cpp_literal("say \"hi\"?"), "\"say \\\"hi\\\"\\077\"");
  // Non-ASCII and control bytes become three-digit octal escapes. An octal escape takes at most
  // three digits, so "\251" followed by "1" keeps the "1" as its own character.
  EXPECT_EQ(cpp_literal("\n\xC3\xA9" "1"), "\"\\012\\303\\2511\"");
}

}  // namespace
}  // namespace quarn::permissions_gen
