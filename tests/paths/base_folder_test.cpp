// The base folders: the numbers a page passes, the scope variables, and where
// each folder is for this user (the test sandbox sets HOME and the XDG folders
// and writes no user-dirs file, so the user folders take their usual names).
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "os/base_folder.h"

namespace quarn::os {
namespace {

// An unset variable comes back empty, so the checks below treat unset and empty alike.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Checks that each folder's name and variable are unique and round-trip. base_folder_info must
// return a reference to the very entry that base_folders lists.
TEST(BaseFolders, NumbersAndVariablesNameEachFolderOnce) {
  std::set<std::string_view> names, variables;
  for (const auto& info : base_folders()) {
    names.insert(info.name);
    variables.insert(info.variable);
    EXPECT_EQ(base_folder_from_variable(info.variable), info.folder);
    EXPECT_EQ(&base_folder_info(info.folder), &info);
  }
  EXPECT_EQ(base_folders().size(), 24u);
  EXPECT_EQ(names.size(), base_folders().size());
  EXPECT_EQ(variables.size(), base_folders().size());

  // Numbers start at 1, and 24 is the last. Zero, negatives, 25, fractions and huge values give no
  // folder.
  EXPECT_EQ(base_folder_from_number(1), BaseFolder::AppCache);
  EXPECT_EQ(base_folder_from_number(3), BaseFolder::AppData);
  EXPECT_EQ(base_folder_from_number(24), BaseFolder::Video);
  for (double bad : {0.0, -1.0, 25.0, 2.5, 1e300}) EXPECT_FALSE(base_folder_from_number(bad)) << bad;
  // A variable must match exactly: "$" prefix, upper case, and no trailing slash.
  for (const char* bad : {"$APP", "$CWD", "APPDATA", "$appdata", "$APPDATA/", ""})
    EXPECT_FALSE(base_folder_from_variable(bad)) << bad;
}

// Compares every folder with a known place against the environment's XDG folders and HOME.
TEST(BaseFolderResolver, PlacesEveryFolderAmongTheXdgFolders) {
  const std::string home = env("HOME"), data = env("XDG_DATA_HOME"), config = env("XDG_CONFIG_HOME"),
                    cache = env("XDG_CACHE_HOME"), state = env("XDG_STATE_HOME"), runtime = env("XDG_RUNTIME_DIR");
  // Runs only when all five XDG folders are set and XDG_BIN_HOME is not, because Exe is then
  // expected under ~/.local/bin.
  if (data.empty() || config.empty() || cache.empty() || state.empty() || runtime.empty() ||
      !env("XDG_BIN_HOME").empty()) {
    GTEST_SKIP() << "run under scripts/in-sandbox.sh, which sets the XDG folders";
  }
  const BaseFolderResolver resolver("com.quarn.app");
  struct Case {
    BaseFolder folder;
    std::string path;
  };
  // App folders append the identifier to their XDG folder, with AppLocalData the same as AppData.
  // Both log folders sit in logs under the state folder, and the user folders are named under
  // HOME.
  const Case cases[] = {
      {BaseFolder::AppCache, cache + "/com.quarn.app"},
      {BaseFolder::AppConfig, config + "/com.quarn.app"},
      {BaseFolder::AppData, data + "/com.quarn.app"},
      {BaseFolder::AppLocalData, data + "/com.quarn.app"},
      {BaseFolder::AppLog, state + "/com.quarn.app/logs"},
      {BaseFolder::Log, state + "/com.quarn.app/logs"},
      {BaseFolder::Cache, cache},
      {BaseFolder::Config, config},
      {BaseFolder::Data, data},
      {BaseFolder::LocalData, data},
      {BaseFolder::Audio, home + "/Music"},
      {BaseFolder::Desktop, home + "/Desktop"},
      {BaseFolder::Document, home + "/Documents"},
      {BaseFolder::Download, home + "/Downloads"},
      {BaseFolder::Picture, home + "/Pictures"},
      {BaseFolder::Public, home + "/Public"},
      {BaseFolder::Template, home + "/Templates"},
      {BaseFolder::Video, home + "/Videos"},
      {BaseFolder::Exe, home + "/.local/bin"},
      {BaseFolder::Font, data + "/fonts"},
      {BaseFolder::Home, home},
      {BaseFolder::Runtime, runtime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base_folder_info(c.folder).variable);
    const auto resolved = resolver.resolve(c.folder);
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(*resolved, c.path);
  }
  // Resource and Temp have no fixed place here, so they are only checked to be absolute.
  EXPECT_TRUE(resolver.resolve(BaseFolder::Resource)->starts_with("/"));
  EXPECT_TRUE(resolver.resolve(BaseFolder::Temp)->starts_with("/"));
}

TEST(BaseFolderResolver, WithoutAnIdentifierTheAppsOwnFoldersAreNotAvailable) {
  // With an empty identifier, the folders that need it answer an error naming their variable,
  // while the plain XDG folders still resolve.
  const BaseFolderResolver resolver("");
  EXPECT_EQ(resolver.resolve(BaseFolder::AppData).error(), "base folder $APPDATA is not available on this system");
  EXPECT_EQ(resolver.resolve(BaseFolder::AppLog).error(), "base folder $APPLOG is not available on this system");
  EXPECT_TRUE(resolver.resolve(BaseFolder::Data).ok());
}

}  // namespace
}  // namespace quarn::os
