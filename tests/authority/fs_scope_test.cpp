// The file-system scope built from the generated global scope of "fs".
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/authority/fs_scope.h"
#include "shell/authority/generated_authority.h"

namespace quarn::shell {
namespace {

using namespace std::string_literals;

using os::BaseFolder;

// Checks FsScope, which turns the generated "fs" global scope into a check on concrete paths.
// FsScope::create expands the leading folder variable of each entry from a BaseFolders map.
// allow() normalises a path, joined to a base folder when one is given, and returns it if an allow
// entry matches and no deny entry does. On refusal it returns "forbidden path: " plus the path as
// given. kFolders resolves three folders, so entries on any other variable cover nothing in these
// tests.
const BaseFolders kFolders{{BaseFolder::Resource, "/opt/quarn"},
                           {BaseFolder::AppData, "/home/u/.local/share/com.quarn.app"},
                           {BaseFolder::Document, "/home/u/Documents"}};

// Builds a fresh authority per call. EXPECT is used because gtest's ASSERT only works in functions
// returning void.
FsScope program_scope(const BaseFolders& folders = kFolders) {
  const auto authority = make_runtime_authority();
  auto scope = FsScope::create(*authority->global_scope("fs"), folders);
  EXPECT_TRUE(scope.ok()) << scope.error();
  return std::move(scope).value();
}

TEST(FsScopeTest, AllowsOnlyPathsUnderTheResolvedFolders) {
  const FsScope scope = program_scope();
  struct Case {
    std::string path;
    std::optional<std::string> base;
    std::optional<std::string> allowed_as;  // nullopt: refused
  };
  // Normalisation drops ".", empty components and a trailing slash, and resolves ".." before
  // matching. A path that starts inside a folder but climbs out is therefore refused. Folder
  // prefixes match whole components, so "com.quarn.apple" is not under "com.quarn.app". A NUL
  // anywhere in the path is refused.
  const std::vector<Case> cases = {
      {"/home/u/.local/share/com.quarn.app/imports/a.txt", {}, "/home/u/.local/share/com.quarn.app/imports/a.txt"},
      {"/home/u/.local/share/com.quarn.app", {}, "/home/u/.local/share/com.quarn.app"},
      {"/home/u/Documents/novel.md", {}, "/home/u/Documents/novel.md"},
      {"/opt/quarn/docs/help.md", {}, "/opt/quarn/docs/help.md"},
      {"docs/help.md", "/opt/quarn", "/opt/quarn/docs/help.md"},
      {"/home/u/Documents/./a//b/", {}, "/home/u/Documents/a/b"},
      {"/home/u/Documents/x/../y", {}, "/home/u/Documents/y"},
      // Outside every entry.
      {"/etc/passwd", {}, std::nullopt},
      {"/home/u/.local/share/com.quarn.apple/x", {}, std::nullopt},
      {"/home/u/.ssh/id_ed25519", {}, std::nullopt},
      // Climbing out of an entry.
      {"/home/u/Documents/../.ssh/id_ed25519", {}, std::nullopt},
      {"/opt/quarn/../../etc/passwd", {}, std::nullopt},
      {"../../etc/passwd", "/opt/quarn", std::nullopt},
      {"/home/u/.local/share/com.quarn.app/../../../../../../etc/passwd", {}, std::nullopt},
      // "$APP", "$CWD" and the drive patterns cover no absolute path here.
      {"$APP/x", {}, std::nullopt},
      {"$CWD/x", {}, std::nullopt},
      {"notes.txt", {}, std::nullopt},
      {"D:\\novel.txt", {}, std::nullopt},
      {"C:\\Windows\\win.ini", {}, std::nullopt},
      {"E:\\outside\\file.txt", {}, std::nullopt},
      {"x", "", std::nullopt},  // an unresolved base folder is no root
      {"", {}, std::nullopt},
      {"/home/u/Documents/a\0/../../../etc/passwd"s, {}, std::nullopt},
      // A NUL in the base folder: the file call would use "/home/u/Documents/..".
      {"x", "/home/u/Documents/..\0"s, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // With a base, the relative path is joined to it before the check; without one it is checked
    // as written.
    const auto result = c.base ? scope.allow(c.path, *c.base) : scope.allow(c.path);
    if (c.allowed_as) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, *c.allowed_as);
    } else {
      ASSERT_FALSE(result.ok()) << *result;
      // The error repeats the request exactly as passed, not its normalised form.
      EXPECT_EQ(result.error(), "forbidden path: " + c.path);
    }
  }
}

TEST(FsScopeTest, AnUnresolvedFolderCoversNothing) {
  const FsScope scope = program_scope(
      BaseFolders{{BaseFolder::Resource, ""}, {BaseFolder::AppData, "relative/data"}, {BaseFolder::Document, "/home/u/Documents"}});
  EXPECT_FALSE(scope.allow("/etc/passwd").ok());
  EXPECT_FALSE(scope.allow("/x").ok());
  EXPECT_FALSE(scope.allow("relative/data/x").ok());
  EXPECT_TRUE(scope.allow("/home/u/Documents/x").ok());
}

TEST(FsScopeTest, DenyEntriesWinAndBothEntryFormsWork) {
  ResolvedScope entries;
  // Both entry forms are accepted: a bare pattern text and an object with a "path" member.
  entries.allow = {nlohmann::json("$APPDATA/**"), nlohmann::json{{"path", "$DOCUMENT/*"}}};
  entries.deny = {nlohmann::json("$APPDATA/secret/**")};
  auto scope = FsScope::create(entries, kFolders);
  ASSERT_TRUE(scope.ok()) << scope.error();
  EXPECT_TRUE(scope->allow("/home/u/.local/share/com.quarn.app/a").ok());
  EXPECT_FALSE(scope->allow("/home/u/.local/share/com.quarn.app/secret/key").ok());
  EXPECT_TRUE(scope->allow("/home/u/Documents/a").ok());
  EXPECT_FALSE(scope->allow("/home/u/Documents/a/b").ok());

  ResolvedScope bad;
  bad.allow = {nlohmann::json(7)};
  // The error quotes the offending entry as JSON text.
  EXPECT_EQ(FsScope::create(bad, kFolders).error(), "invalid fs scope entry 7");
}

TEST(FsScopeTest, FoldersOfThisProcessComeFromTheResolver) {
  const BaseFolders folders = BaseFolders::for_this_process("com.quarn.app");
  const os::BaseFolderResolver resolver("com.quarn.app");
  // Every folder listed by os::base_folders must be present and equal to what the resolver returns
  // for the same identifier.
  for (const auto& info : os::base_folders()) {
    SCOPED_TRACE(info.variable);
    ASSERT_TRUE(folders.find(info.folder).has_value());
    EXPECT_EQ(*folders.find(info.folder), *resolver.resolve(info.folder));
  }
  // A variable the scope does not name as its first component is literal.
  ResolvedScope entries;
  entries.allow = {nlohmann::json("$VIDEO/**"), nlohmann::json("$APPDATA2/**")};
  auto scope = FsScope::create(entries, folders);
  ASSERT_TRUE(scope.ok()) << scope.error();
  // $VIDEO has no test folder of its own, yet it resolves here because for_this_process filled it.
  EXPECT_TRUE(scope->allow(std::string(*folders.find(BaseFolder::Video)) + "/clip.mp4").ok());
  // "$APPDATA2" is not read as $APPDATA followed by "2", so the AppData folder plus "2" matches no
  // entry.
  EXPECT_FALSE(scope->allow(std::string(*folders.find(BaseFolder::AppData)) + "2/x").ok());
}

}  // namespace
}  // namespace quarn::shell
