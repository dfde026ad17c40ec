// Replacing an export file's content: the old file stays whole until the new
// one is complete (a write that fails halfway), keeps its permissions, and
// nothing is left beside it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "os/file_replace.h"
#include "tests/support/fixture_tree.h"

namespace quarn::os {
namespace {

using quarn::testing::FixtureTree;
using quarn::testing::read_file;

// Sorted entry names without "." and "..", so a test can compare a whole folder; a folder that
// cannot be opened gives an empty list.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = dir != nullptr ? ::readdir(dir) : nullptr) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (dir != nullptr) ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps the permission, setuid, setgid and sticky bits; if stat fails, info stays zeroed and the
// answer is 0.
mode_t mode_of(const std::string& path) {
  struct stat info{};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// Turns the Status into "ok" or its error text, so several results can be joined and compared as
// one string.
std::string replace(const std::string& path, std::string_view bytes) {
  const Status replaced = replace_file_contents(path, bytes);
  return replaced ? "ok" : replaced.error();
}

TEST(FileReplace, AWriteThatFailsHalfwayLeavesTheOldFileWholeAndNothingBesideIt) {
  FixtureTree tree;
  const std::string old_content(3000, 'o');
  const std::string path = tree.file("report.html", old_content);
  // The file-size limit stops the write after 4 KiB with EFBIG (SIGXFSZ ignored).
  const std::string answer = quarn::testing::run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both 4096 bytes, so the 64 KiB write must fail partway through.
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
    return replace(path, std::string(64 * 1024, 'n'));
  });
  // The text is the system message followed by the errno; 27 is EFBIG on Linux.
  EXPECT_EQ(answer, "File too large (os error 27)");
  EXPECT_EQ(read_file(path), old_content);
  // After the failure no temporary file is left beside the original.
  EXPECT_EQ(names_in(tree.root()), std::vector<std::string>{"report.html"});
}

TEST(FileReplace, ReplacesTheContentAndKeepsTheOldFilesPermissions) {
  FixtureTree tree;
  // The old content (10000 bytes) is longer than the new, so any leftover old bytes after the new
  // text would show up.
  const std::string path = tree.file("report.html", std::string(10000, 'o'));
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  EXPECT_EQ(replace(path, "<p>new</p>"), "ok");
  EXPECT_EQ(read_file(path), "<p>new</p>");
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(names_in(tree.root()), std::vector<std::string>{"report.html"});

  // A new file gets the usual mode: 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string fresh = tree.path("fresh.html");
  EXPECT_EQ(replace(fresh, ""), "ok");
  EXPECT_EQ(read_file(fresh), "");
  // With the common umask of 022 this is 0644.
  EXPECT_EQ(mode_of(fresh), 0666u & ~mask);
}

TEST(FileReplace, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
  FixtureTree tree;
  tree.folder("real");
  const std::string file = tree.file("real/report.html", "old");
  const std::string link = tree.link(file, "link.html");
  // Writing through the link replaces the target; lstat then shows the link is still a symlink,
  // and the target's folder holds only the target.
  EXPECT_EQ(replace(link, "new"), "ok");
  EXPECT_EQ(read_file(file), "new");
  struct stat info{};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(names_in(tree.path("real")), std::vector<std::string>{"report.html"});
}

TEST(FileReplace, RefusalsLeaveTheOldFileAndTheFolderAsTheyWere) {
  FixtureTree tree;
  ::chmod(tree.root().c_str(), 0755);
  // A 0444 file cannot be opened for writing, and the folder "folder.html" is a directory where a
  // file is expected.
  const std::string read_only = tree.file("read-only.html", "keep");
  ::chmod(read_only.c_str(), 0444);
  tree.folder("folder.html");
  const std::string locked = tree.folder("locked");
  const std::string in_locked = tree.file("locked/report.html", "keep too");
  ::chmod(in_locked.c_str(), 0666);
  ::chmod(locked.c_str(), 0555);
  // Run without privileges, because a privileged process would ignore the 0444 and 0555 modes and
  // nothing would be refused.
  const std::string answers = quarn::testing::run_without_privileges([&] {
    return replace(read_only, "new") + "|" + replace(tree.path("folder.html"), "new") + "|" +
           // Writable file, but no new file may be made beside it.
           replace(in_locked, "new");
  });
  // 13 is EACCES and 21 is EISDIR.
  EXPECT_EQ(answers,
            "Permission denied (os error 13)|Is a directory (os error 21)|Permission denied (os error 13)");
  EXPECT_EQ(read_file(read_only), "keep");
  EXPECT_EQ(read_file(in_locked), "keep too");
  // The root still holds exactly its three entries, with nothing left behind by the refused
  // replacements.
  EXPECT_EQ(names_in(tree.root()), (std::vector<std::string>{"folder.html", "locked", "read-only.html"}));
}

}  // namespace
}  // namespace quarn::os
