// browse_import_directory on folder trees made for the test.
#include "host/src/commands/import_browser.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/src/commands/import_commands.h"
#include "host/src/commands/import_folder_listing.h"
#include "tests/support/fixture_tree.h"

namespace quarn::commands {
namespace {

using quarn::testing::FixtureTree;
using quarn::testing::run_without_privileges;

// Collects each entry's name in listing order, so one vector comparison checks the order the
// browser chose. It only reads `name`, so it serves directories, files and shortcuts alike.
std::vector<std::string> names_of(const auto& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.name);
  return names;
}

// Restores HOME and the working folder a test changes.
class BrowseTest : public ::testing::Test {
 protected:
  // Saves HOME, keeping an unset HOME apart from an empty one, and saves the working folder.
  // getcwd(nullptr, 0) allocates its buffer with malloc, so the buffer is freed with std::free
  // once it has been copied.
  void SetUp() override {
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    char* working = ::getcwd(nullptr, 0);
    saved_working_ = working;
    std::free(working);
  }
  // Puts HOME back, or unsets it if it was absent at SetUp, and returns to the saved folder, so a
  // test that calls setenv or chdir leaves nothing for the next one. The result of chdir is
  // ignored.
  void TearDown() override {
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    (void)::chdir(saved_working_.c_str());
  }
  // Each test builds its tree under tree_.root() through file, folder, link and fifo.
  FixtureTree tree_;

 private:
  // An empty optional means HOME was unset, which TearDown restores with unsetenv rather than with
  // an empty value.
  std::optional<std::string> saved_home_;
  std::string saved_working_;
};

// The tree mixes mixed-case names, numeric-looking folders, hidden entries, a link to a folder, a
// broken link, a self-link, a fifo and a name with a byte that is not UTF-8.
TEST_F(BrowseTest, ListsEveryEntryByKindAndName) {
  tree_.file("b.txt");
  tree_.file("A.md");
  tree_.file("c.TXT");
  tree_.file(".hidden.txt");
  tree_.file("photo.png");
  tree_.folder("10");
  tree_.folder("2");
  tree_.folder(".config");
  // The link points at 10/outside, so it resolves to a folder and is listed among directories
  // under the link's own name.
  const std::string outside = tree_.folder("10/outside");
  tree_.link(outside, "link-to-folder");
  // A link to a missing target cannot be followed, so it is listed among files, not directories.
  tree_.link(tree_.path("missing"), "broken.txt");
  // A link naming itself never resolves, and it is expected among files.
  tree_.link("link-loop", "link-loop");
  tree_.fifo("pipe.log");
  // 0xFF is not valid UTF-8, so the listing shows this name with U+FFFD (EF BF BD) in its place.
  tree_.file("bad\xff.txt");

  auto payload = build_import_browser_payload(tree_.root());
  ASSERT_TRUE(payload.ok()) << payload.error();
  // Hidden folders are included. 10 comes before 2 because names are compared as lower-cased
  // bytes, not as numbers.
  EXPECT_EQ(names_of(payload->directories), (std::vector<std::string>{".config", "10", "2", "link-to-folder"}));
  // Files sort without regard to case (A.md, b.txt, c.TXT), and the replaced name sorts after
  // b.txt by its bytes.
  EXPECT_EQ(names_of(payload->files),
            (std::vector<std::string>{".hidden.txt", "A.md", "b.txt", "bad\xEF\xBF\xBD.txt", "broken.txt", "c.TXT",
                                      "link-loop", "photo.png", "pipe.log"}));
  // Every file is text-like except the png and the self-link, so the broken link and the fifo pass
  // on their names alone. Each path is the root and the name joined by one slash.
  for (const auto& file : payload->files) {
    EXPECT_EQ(file.is_text_like, file.name != "photo.png" && file.name != "link-loop") << file.name;
    EXPECT_EQ(file.path, tree_.root() + "/" + file.name);
  }
  // By the order checked above, index 1 is the folder 10.
  EXPECT_EQ(payload->directories[1].path, tree_.root() + "/10");
  EXPECT_EQ(payload->current_path, tree_.root());
  // current_name is the root's last component, and parent_path is everything before its last
  // slash.
  EXPECT_EQ(payload->current_name, tree_.root().substr(tree_.root().rfind('/') + 1));
  EXPECT_EQ(payload->parent_path, tree_.root().substr(0, tree_.root().rfind('/')));
}

// With HOME pointing at a made folder, Desktop and Documents each get a shortcut, in that order
// and under their display names. Pictures is a file, so it gets none.
TEST_F(BrowseTest, EmptyFolderStillHasShortcutsAndRoots) {
  tree_.folder("home");
  tree_.folder("home/Desktop");
  tree_.folder("home/Documents");
  tree_.file("home/Pictures");  // a file, not a folder: no shortcut
  tree_.folder("empty");
  ::setenv("HOME", tree_.path("home").c_str(), 1);

  // The trailing slash is kept in current_path as given, yet current_name is still the last real
  // component.
  const auto answer = browse_import_directory(tree_.path("empty/"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto json = nlohmann::ordered_json::parse(*answer);
  EXPECT_EQ(json["directories"], nlohmann::json::array());
  EXPECT_EQ(json["files"], nlohmann::json::array());
  EXPECT_EQ(json["current_path"], tree_.path("empty/"));
  EXPECT_EQ(json["current_name"], "empty");
  // Here the roots hold only the file-system root.
  EXPECT_EQ(json["roots"], nlohmann::ordered_json::parse(R"([{"path":"/","name":"/"}])"));
  EXPECT_EQ(json["shortcuts"], nlohmann::ordered_json::parse(R"([{"path":")" + tree_.path("home/Desktop") +
                                                     R"(","name":"桌面"},{"path":")" + tree_.path("home/Documents") +
                                                     R"(","name":"文档"}])"));
}

// With no path, the browser starts in HOME. When HOME is unset, empty or not valid UTF-8, it falls
// back to the working folder and offers no shortcuts.
TEST_F(BrowseTest, NullPathShowsHomeElseTheWorkingFolder) {
  tree_.folder("home");
  tree_.folder("home/Downloads");
  tree_.folder("work");
  ::setenv("HOME", tree_.path("home").c_str(), 1);
  auto payload = build_import_browser_payload(std::nullopt);
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(payload->current_path, tree_.path("home"));
  EXPECT_EQ(names_of(payload->directories), std::vector<std::string>{"Downloads"});
  // Downloads is the only shortcut folder present, so exactly one shortcut shows.
  EXPECT_EQ(names_of(payload->shortcuts), std::vector<std::string>{"下载"});

  ASSERT_EQ(::chdir(tree_.path("work").c_str()), 0);
  // Each of the three HOME values is tried in turn from the same working folder.
  for (const char* home : {static_cast<const char*>(nullptr), "", "/not\xff-unicode"}) {
    if (home == nullptr) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", home, 1);
    }
    payload = build_import_browser_payload(std::nullopt);
    ASSERT_TRUE(payload.ok()) << payload.error();
    EXPECT_EQ(payload->current_path, tree_.path("work"));
    EXPECT_TRUE(payload->shortcuts.empty());
  }
}

// At / there is no parent, and the name is / itself. A child path is / joined to its name without
// a doubled slash.
TEST_F(BrowseTest, RootAndRelativePaths) {
  auto root = build_import_browser_payload("/");
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(root->current_name, "/");
  EXPECT_EQ(root->parent_path, std::nullopt);
  ASSERT_FALSE(root->directories.empty());
  EXPECT_EQ(root->directories.front().path, "/" + root->directories.front().name);

  tree_.folder("sub");
  ASSERT_EQ(::chdir(tree_.root().c_str()), 0);
  // A relative path stays relative: its name is ".", its parent is the empty string rather than
  // absent, and children are joined as ./sub.
  auto here = build_import_browser_payload(".");
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_EQ(here->current_name, ".");
  EXPECT_EQ(here->parent_path, "");
  EXPECT_EQ(here->directories.at(0).path, "./sub");
}

// The cases follow the order of the browser's checks: the path must exist and be a folder before
// it is read. The empty path, a missing path, a path through a file and a path with an embedded
// NUL all give the same missing-folder text.
TEST_F(BrowseTest, FailureTextsInOrderOfChecks) {
  const std::string file = tree_.file("a.txt");
  tree_.folder("locked");
  tree_.file("locked/inside.txt");
  ::chmod(tree_.root().c_str(), 0755);
  ::chmod(tree_.path("locked").c_str(), 0);

  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"", "目录不存在"},
      {tree_.path("missing"), "目录不存在"},
      {file + "/below", "目录不存在"},  // a path component that is a file
      {tree_.root() + std::string("\0x", 2), "目录不存在"},
      {file, "目标不是文件夹"},
  };
  for (const Case& c : cases) {
    const auto answer = browse_import_directory(c.path);
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
  // The locked folder has mode 0. Permission bits do not stop a privileged process, so the read
  // runs without privileges, and the error carries the OS text with errno 13.
  const std::string locked = tree_.path("locked");
  EXPECT_EQ(run_without_privileges([&] { return browse_import_directory(locked).error(); }),
            "读取目录失败: Permission denied (os error 13)");
}

#if defined(QUARN_TEST_HOOKS)
// The hook makes reading any entry fail with EIO, and one unreadable entry fails the whole listing
// instead of being dropped. The hook is reset before the assertions, so an early return cannot
// leave it set.
TEST_F(BrowseTest, UnreadableEntryFailsTheWholeListing) {
  tree_.file("a.txt");
  tree_.file("b.txt");
  test_hooks::import_entry_read_errno = EIO;
  const auto answer = browse_import_directory(tree_.root());
  test_hooks::import_entry_read_errno = 0;
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "读取目录项失败: Input/output error (os error 5)");
}
#endif

}  // namespace
}  // namespace quarn::commands
