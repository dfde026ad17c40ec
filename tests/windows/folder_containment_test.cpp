// Whether a path leads into a guarded folder on Windows' file system: the
// system's own spellings of one folder (case, "/" or "\", "..", short names,
// streams) all lead into it, and a name that only starts alike does not.
#include <gtest/gtest.h>

#include "os/folder_containment.h"
#include "tests/windows/win_support.h"

namespace quarn::os {
namespace {

using testing::TempFolder;
using testing::from_wide;
using testing::to_wide;

class FolderContainment : public ::testing::Test {
 protected:
  FolderContainment() {
    tree_.file("Program\\bin\\quarn-app.exe", "MZ");
    tree_.file("Programs\\other.txt");
    tree_.file("data\\notes.txt");
    app_ = tree_.text("Program");
  }
  bool within(const std::string& path) const { return lies_within(path, app_, FinalLink::followed); }

  TempFolder tree_;
  std::string app_;
};

TEST_F(FolderContainment, EverySpellingOfThePathLeadsIntoTheFolder) {
  struct Case {
    std::string path;
    bool within;
  };
  const Case cases[] = {
      {tree_.text("Program"), true},
      {tree_.text("Program\\bin\\quarn-app.exe"), true},
      {tree_.text("PROGRAM\\BIN\\QUARN-APP.EXE"), true},
      {tree_.text("program/bin/quarn-app.exe"), true},
      {tree_.text("data\\..\\Program\\bin"), true},
      {tree_.text("Program\\new\\deeper\\file.txt"), true},
      {tree_.text("Program\\bin\\quarn-app.exe:evil"), true},
      {tree_.text("Programs\\other.txt"), false},
      {tree_.text("data\\notes.txt"), false},
      {tree_.text("data\\new.txt"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(within(c.path), c.within) << c.path;
  // The guarded folder in another spelling is the same folder.
  EXPECT_TRUE(lies_within(tree_.text("Program\\bin"), tree_.text("PROGRAM\\"), FinalLink::followed));
}

TEST_F(FolderContainment, AShortNameLeadsIntoTheFolderToo) {
  const std::wstring long_name = to_wide(tree_.text("Program\\bin\\quarn-app.exe"));
  std::wstring short_name(MAX_PATH, L'\0');
  const DWORD length = GetShortPathNameW(long_name.c_str(), short_name.data(), MAX_PATH);
  short_name.resize(length);
  if (length == 0 || short_name == long_name) GTEST_SKIP() << "no short names on this volume";
  EXPECT_TRUE(within(from_wide(short_name))) << from_wide(short_name);
}

TEST_F(FolderContainment, RemovingAFolderAboveTheGuardedOneWouldRemoveIt) {
  EXPECT_TRUE(holds_folder(tree_.text(), app_));
  EXPECT_TRUE(holds_folder(tree_.text("program"), app_));
  EXPECT_FALSE(holds_folder(tree_.text("Program\\bin"), app_));
  EXPECT_FALSE(holds_folder(tree_.text("Programs"), app_));
  EXPECT_FALSE(holds_folder(tree_.text("data\\notes.txt"), app_));
  EXPECT_FALSE(holds_folder(tree_.text("missing"), app_));
}

}  // namespace
}  // namespace quarn::os
