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

const BaseFolders kFolders{"/opt/quarn", "/home/u/.local/share/com.quarn.app", "/home/u/Documents"};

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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto result = c.base ? scope.allow(c.path, *c.base) : scope.allow(c.path);
    if (c.allowed_as) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, *c.allowed_as);
    } else {
      ASSERT_FALSE(result.ok()) << *result;
      EXPECT_EQ(result.error(), "forbidden path: " + c.path);
    }
  }
}

TEST(FsScopeTest, AnUnresolvedFolderCoversNothing) {
  const FsScope scope = program_scope(BaseFolders{"", "relative/data", "/home/u/Documents"});
  EXPECT_FALSE(scope.allow("/etc/passwd").ok());
  EXPECT_FALSE(scope.allow("/x").ok());
  EXPECT_FALSE(scope.allow("relative/data/x").ok());
  EXPECT_TRUE(scope.allow("/home/u/Documents/x").ok());
}

TEST(FsScopeTest, DenyEntriesWinAndBothEntryFormsWork) {
  ResolvedScope entries;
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
  EXPECT_EQ(FsScope::create(bad, kFolders).error(), "invalid fs scope entry 7");
}

TEST(FsScopeTest, FoldersOfThisProcess) {
  const BaseFolders folders = BaseFolders::for_this_process("com.quarn.app");
  EXPECT_TRUE(folders.resource.starts_with("/"));
  EXPECT_TRUE(folders.app_data.ends_with("/com.quarn.app"));
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/') {
    EXPECT_EQ(folders.app_data, std::string(data_home) + "/com.quarn.app");
  }
  EXPECT_TRUE(folders.document.starts_with("/"));
}

}  // namespace
}  // namespace quarn::shell
