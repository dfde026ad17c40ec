// The generated permission catalogue: manifests, counts and the orders that
// window permission sets rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/authority/generated_authority.h"

namespace quarn::shell {
namespace {

using Texts = std::vector<std::string>;

// Checks the permission catalogue built by make_runtime_authority. It covers which manifests exist
// and in what order, how many permissions, sets and default members each holds, and the order
// inside default sets. The fixture builds one authority for the whole suite in SetUpTestSuite and
// deletes it in TearDownTestSuite. The static helpers reach manifests and permissions by key
// through at(). Every test only reads the shared authority, so the tests do not depend on each
// other's order.
class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { authority_ = make_runtime_authority().release(); }
  static void TearDownTestSuite() { delete authority_; }
  static const PermissionCatalogue& catalogue() { return authority_->catalogue(); }
  static const PermissionManifest& manifest(const std::string& key) { return catalogue().at(key); }
  static const Permission& permission(const std::string& key, const std::string& id) {
    return manifest(key).permissions.at(id);
  }
  static RuntimeAuthority* authority_;
};
// Null until SetUpTestSuite runs. release() hands the object to this raw pointer, which owns it
// until TearDownTestSuite deletes it.
RuntimeAuthority* CatalogueTest::authority_ = nullptr;

TEST_F(CatalogueTest, ManifestsInByteOrderWithTheirCounts) {
  struct Row {
    std::string key;
    std::size_t permissions, sets, default_members;
  };
  // Rows follow the catalogue's iteration order, byte-wise by key, so "core" precedes "core:app"
  // as its prefix. The loop pairs each row with the next catalogue entry, so any other order fails
  // the key check.
  const std::vector<Row> rows = {
      {"core", 0, 0, 9},          {"core:app", 28, 0, 7},     {"core:event", 8, 0, 4},
      {"core:image", 10, 0, 5},   {"core:menu", 44, 0, 22},   {"core:path", 16, 0, 8},
      {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11},  {"core:webview", 36, 0, 4},
      {"core:window", 152, 0, 26}, {"fs", 136, 151, 3},       {"process", 4, 0, 2},
      {"shell", 10, 0, 1},        {"updater", 8, 0, 4},
  };
  // ASSERT on the size first, so advancing the iterator once per row never passes the end.
  ASSERT_EQ(catalogue().size(), rows.size());
  auto it = catalogue().begin();
  std::size_t total = 0, builtin = 0, sets = 0, scope_entries = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.key);
    const auto& [key, m] = *it++;
    EXPECT_EQ(key, row.key);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    ASSERT_TRUE(m.default_set.has_value());
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), row.default_members);
    EXPECT_FALSE(m.global_scope_schema.has_value());
    total += m.permissions.size();
    // Counts every key starting with "core", including "core" itself with its 0 permissions. The
    // sum 28+8+10+44+16+2+22+36+152 gives the 318 checked below, and the other 158 come from fs,
    // process, shell and updater.
    if (key.starts_with("core")) builtin += m.permissions.size();
    sets += m.permission_sets.size();
    for (const auto& [id, p] : m.permissions) {
      EXPECT_EQ(p.identifier, id);
      // Generated permissions carry none of these four fields; each is checked only for presence.
      EXPECT_FALSE(p.description || p.scope_denied || p.platforms || p.version) << id;
      if (p.scope_allowed) scope_entries += p.scope_allowed->size();
    }
    for (const auto& [id, set] : m.permission_sets) {
      EXPECT_EQ(set.identifier, id);
      EXPECT_EQ(set.description, "");
    }
  }
  EXPECT_EQ(total, 476u);
  EXPECT_EQ(builtin, 318u);
  EXPECT_EQ(total - builtin, 158u);
  // Only fs has permission sets, so the total is fs's 151.
  EXPECT_EQ(sets, 151u);
  EXPECT_EQ(scope_entries, 145u);
}

TEST_F(CatalogueTest, DefaultSetsKeepTheirWrittenOrder) {
  // "core" lists its members in neither byte nor alphabetical order, which shows the members are
  // kept as written, not sorted.
  EXPECT_EQ(manifest("core").default_set->members,
            (Texts{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                   "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                   "core:tray:default"}));
  EXPECT_EQ(manifest("updater").default_set->members,
            (Texts{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
  EXPECT_EQ(manifest("fs").default_set->members,
            (Texts{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  EXPECT_EQ(manifest("shell").default_set->members, (Texts{"allow-open"}));
  const auto& window = manifest("core:window").default_set->members;
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  // None of these window commands may appear in core:window's default set, even once.
  for (const char* outside : {"allow-close", "allow-show", "allow-set-focus", "allow-start-dragging"}) {
    EXPECT_EQ(std::count(window.begin(), window.end(), outside), 0) << outside;
  }
}

// Built-in groups and process, shell, updater hold only the allow/deny pair of each command.
TEST_F(CatalogueTest, CommandGroupsHoldExactlyThePairOfEachCommand) {
  for (const auto& [key, m] : catalogue()) {
    // fs is skipped because its permissions do not follow the one-command allow/deny pairing, as
    // the next test shows.
    if (key == "fs") continue;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(key + " " + id);
      const bool allow = id.starts_with("allow-");
      ASSERT_TRUE(allow || id.starts_with("deny-"));
      const auto& named = allow ? p.commands_allowed : p.commands_denied;
      const auto& other = allow ? p.commands_denied : p.commands_allowed;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_TRUE(other.empty());
      std::string command = named.front();
      // Identifiers spell a command with "-" where the command name has "_", so a command "a_b"
      // must give "allow-a_b" turned into "allow-a-b".
      std::replace(command.begin(), command.end(), '_', '-');
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + command);
      // Every allow-X must have its deny-X partner in the same manifest, and the reverse.
      EXPECT_TRUE(m.permissions.contains((allow ? "deny-" : "allow-") + command));
    }
  }
  // core:resources has its own "close" command, so "allow-close" alone does not name a permission
  // without its manifest key.
  EXPECT_EQ(permission("core:resources", "allow-close").commands_allowed, Texts{"close"});
}

TEST_F(CatalogueTest, FsPermissionsAreNotAlwaysSymmetric) {
  // In fs an allow may grant helper commands that its deny does not block; here the deny names
  // only the main command.
  EXPECT_EQ(permission("fs", "allow-read-text-file-lines").commands_allowed,
            (Texts{"read_text_file_lines", "read_text_file_lines_next"}));
  EXPECT_EQ(permission("fs", "deny-read-text-file-lines").commands_denied, Texts{"read_text_file_lines"});
  EXPECT_EQ(permission("fs", "allow-write-file").commands_allowed, (Texts{"write_file", "open", "write"}));
  EXPECT_EQ(permission("fs", "deny-write-file").commands_denied, Texts{"write_file"});
  // Keys are compared as bytes: two different permissions.
  EXPECT_EQ(permission("fs", "allow-read").commands_allowed, Texts{"read"});
  EXPECT_EQ(permission("fs", "allow-read-dir").commands_allowed, Texts{"read_dir"});
  EXPECT_EQ(permission("fs", "create-app-specific-dirs").commands_allowed, (Texts{"mkdir", "scope-app-index"}));
  EXPECT_EQ(permission("fs", "write-files").commands_allowed.size(), 9u);
  // These fs permissions grant no command, deny none and allow no scope.
  for (const char* empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
    const auto& p = permission("fs", empty);
    EXPECT_TRUE(p.commands_allowed.empty() && p.commands_denied.empty() && !p.scope_allowed) << empty;
  }
  EXPECT_EQ(manifest("fs").permission_sets.at("deny-default").members,
            (Texts{"deny-webview-data-linux", "deny-webview-data-windows"}));
}

TEST_F(CatalogueTest, FsScopePermissionsAndSetsPerBaseDirectory) {
  const auto paths = [&](const std::string& id) {
    Texts out;
    // nlohmann's at() throws on an entry without "path", so a malformed entry ends the test
    // instead of being skipped.
    for (const auto& entry : *permission("fs", id).scope_allowed) out.push_back(entry.at("path").get<std::string>());
    return out;
  };
  // Each base directory appears bare and with its wildcard, in that order. The "-index" variants
  // list only the bare folders, and scope-app repeats the pair for five folders, giving 10
  // entries.
  EXPECT_EQ(paths("scope-appdata"), (Texts{"$APPDATA", "$APPDATA/*"}));
  EXPECT_EQ(paths("scope-appdata-index"), Texts{"$APPDATA"});
  EXPECT_EQ(paths("scope-home-recursive"), (Texts{"$HOME", "$HOME/**"}));
  EXPECT_EQ(paths("scope-app"), (Texts{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                                       "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(paths("scope-app-index"), (Texts{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(paths("scope-app-recursive").size(), 10u);
  const auto& entry = permission("fs", "scope-temp").scope_allowed->front();
  // The entry is an object holding only "path", with no other members.
  EXPECT_EQ(entry, (nlohmann::json{{"path", "$TEMP"}}));

  const auto& sets = manifest("fs").permission_sets;
  // Each set pairs a command permission with a scope permission for one base directory.
  EXPECT_EQ(sets.at("allow-appdata-meta").members, (Texts{"read-meta", "scope-appdata-index"}));
  EXPECT_EQ(sets.at("allow-video-write-recursive").members, (Texts{"write-all", "scope-video-recursive"}));
  EXPECT_EQ(sets.at("allow-app-read").members, (Texts{"read-all", "scope-app"}));
}

}  // namespace
}  // namespace quarn::shell
