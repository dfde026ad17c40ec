// Installing a package over the program file: judged on the bytes copied into
// a private staged file, refused with nothing changed where the check says no,
// the file belongs to the package manager or may not be replaced, and the old
// program left whole when the last step, the rename, fails.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "os/update_install.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/minisign_keys.h"

namespace quarn::os {
namespace {

using testing::FixtureTree;
using testing::read_whole_file;

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class UpdateInstallTest : public ::testing::Test {
 protected:
  UpdateInstallTest() {
    tree_.folder("app");
    tree_.folder("lists");
    program_ = tree_.file("app/quarn", "old program");
    ::chmod(program_.c_str(), 0755);
    package_ = tree_.file("package", "new program");
    ::chmod(tree_.root().c_str(), 0755);
    where_.program_file = program_;
    where_.package_lists_folder = tree_.path("lists");
  }

  std::string install() {
    const Status installed = install_update_package(package_, where_, PackageCheck{});
    return installed ? "ok" : installed.error();
  }

  FixtureTree tree_;
  std::string program_;
  std::string package_;
  UpdateInstall where_;
};

TEST_F(UpdateInstallTest, TheCheckJudgesExactlyWhatIsInstalledFromAPrivateStagedFile) {
  std::string fed;
  std::string staged_content;
  mode_t staged_mode = 0;
  std::vector<std::string> beside_meanwhile;
  std::string program_meanwhile;
  PackageCheck check;
  check.update = [&fed](std::span<const std::uint8_t> bytes) { fed.append(bytes.begin(), bytes.end()); };
  check.finish = [&](const std::string& staged) -> Status {
    struct stat facts {};
    EXPECT_EQ(::stat(staged.c_str(), &facts), 0);
    staged_mode = facts.st_mode & 07777;
    beside_meanwhile = names_in(tree_.path("app"));
    staged_content = read_whole_file(staged);
    program_meanwhile = read_whole_file(program_);
    return ok_status();
  };
  ASSERT_TRUE(install_update_package(package_, where_, check));
  EXPECT_EQ(fed, "new program");
  EXPECT_EQ(staged_content, "new program");
  EXPECT_EQ(staged_mode, 0600u);
  // Unnamed while it is checked: nothing can open it by a name.
  EXPECT_EQ(beside_meanwhile, std::vector<std::string>{"quarn"});
  EXPECT_EQ(program_meanwhile, "old program");
  EXPECT_EQ(read_whole_file(program_), "new program");
  struct stat facts {};
  ASSERT_EQ(::stat(program_.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0755u);

  // A verdict against it leaves the program as it was and nothing beside it.
  tree_.file("package", "other program");
  check.finish = [](const std::string&) -> Status { return error("the package does not match its signature"); };
  EXPECT_EQ(install_update_package(package_, where_, check).error(),
            "cannot install the update: the package does not match its signature");
  EXPECT_EQ(read_whole_file(program_), "new program");
  EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn"});
}

TEST_F(UpdateInstallTest, AProgramOfThePackageManagerIsLeftToIt) {
  tree_.file("lists/other.list", "/usr/bin/other\n");
  tree_.file("lists/quarn.list", "/.\n/usr\n" + program_ + "\n");
  // Through a link too: what counts is the file it leads to.
  where_.program_file = tree_.link(program_, "quarn-link");
  EXPECT_EQ(install(), "cannot install the update: " + where_.program_file +
                           " was installed by the system's package manager; update it through the package manager");
  EXPECT_EQ(read_whole_file(program_), "old program");
}

TEST_F(UpdateInstallTest, WhatCannotBeReplacedIsRefusedUnchanged) {
  EXPECT_EQ(testing::run_without_privileges([&] { return install(); }),
            "cannot install the update: " + program_ + " cannot be replaced: Permission denied (os error 13)");
  where_.program_file = tree_.path("app");
  EXPECT_EQ(install(), "cannot install the update: " + tree_.path("app") + " is not a single program file");
  where_.program_file = tree_.path("app/gone");
  EXPECT_EQ(install(), "cannot install the update: " + tree_.path("app/gone") +
                           ": No such file or directory (os error 2)");
  // A package that is no plain file is refused at once, never waited on.
  where_.program_file = program_;
  package_ = tree_.fifo("pipe");
  EXPECT_EQ(install(), "cannot install the update: cannot copy the package " + package_ + ": it is not a file");
  EXPECT_EQ(read_whole_file(program_), "old program");
  EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn"});
}

TEST_F(UpdateInstallTest, AFailedRenameLeavesTheOldProgramWholeAndNothingBesideIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user in a sticky folder: run as root";
  // A sticky, world-writable folder, as /tmp: anyone may add a file, but only
  // a file's owner may rename over it, although it is writable to all.
  ::chmod(tree_.path("app").c_str(), 01777);
  ::chmod(program_.c_str(), 0777);
  ::chmod(package_.c_str(), 0644);
  EXPECT_EQ(testing::run_without_privileges([&] { return install(); }),
            "cannot install the update: Operation not permitted (os error 1)");
  EXPECT_EQ(read_whole_file(program_), "old program");
  EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn"});
  // The same install by the file's owner goes through.
  EXPECT_EQ(install(), "ok");
  EXPECT_EQ(read_whole_file(program_), "new program");
}

}  // namespace
}  // namespace quarn::os
