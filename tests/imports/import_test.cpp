// The three text-import commands on folder trees made for the test.
#include "host/src/commands/import_text_files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "host/src/commands/import_commands.h"
#include "tests/support/fixture_tree.h"

namespace quarn::commands {
namespace {

using quarn::testing::FixtureTree;
using quarn::testing::run_without_privileges;

// The UTF-8 bytes of U+FFFD, which replaces each invalid byte in names and contents.
const std::string kFffd = "\xEF\xBF\xBD";

// relative_path -> content, for trees whose listing order the test cannot know.
std::map<std::string, std::string> by_relative_path(const ImportedFolderPayload& payload) {
  // Maps each relative path to its content, so checks do not depend on listing order. A path seen
  // twice fails the test.
  std::map<std::string, std::string> files;
  for (const auto& record : payload.files) {
    EXPECT_TRUE(files.emplace(record.relative_path, record.content).second) << "twice: " << record.relative_path;
  }
  return files;
}

// Only files with a text extension are kept (.txt, .md, .log, hidden ones included). The png and
// README, which has no extension, are dropped, and files at three depths are found.
TEST(FolderImport, TakesTextFilesAtAnyDepthWithSlashRelativePaths) {
  FixtureTree tree;
  tree.folder("小说");
  tree.file("小说/a.txt", "alpha");
  tree.file("小说/b.png", "\x89PNG");
  tree.folder("小说/Sub");
  tree.file("小说/Sub/c.md", "# c");
  tree.folder("小说/Sub/Deeper");
  tree.file("小说/Sub/Deeper/a.txt", "deep");
  tree.file("小说/.hidden.log", "hidden");
  tree.file("小说/README", "no extension");

  auto payload = import_folder(tree.path("小说"));
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(payload->root_name, "小说");
  EXPECT_EQ(by_relative_path(*payload), (std::map<std::string, std::string>{{"a.txt", "alpha"},
                                                                           {"Sub/c.md", "# c"},
                                                                           {"Sub/Deeper/a.txt", "deep"},
                                                                           {".hidden.log", "hidden"}}));
  // Each record's name is the last component of its slash-separated relative path.
  for (const auto& record : payload->files) {
    EXPECT_EQ(record.name, record.relative_path.substr(record.relative_path.rfind('/') + 1));
  }
  // Depth first: everything below Sub comes in one run.
  std::vector<std::string> order;
  for (const auto& record : payload->files) order.push_back(record.relative_path);
  // The record right after the first Sub/ record must also be under Sub/, so the two files below
  // Sub come one after another.
  const auto first_sub = std::find_if(order.begin(), order.end(), [](auto& p) { return p.starts_with("Sub/"); });
  ASSERT_NE(first_sub, order.end());
  EXPECT_TRUE((first_sub + 1) != order.end() && (first_sub + 1)->starts_with("Sub/"));

  // The answer the page gets is the same records.
  const auto answer = import_folder_text_files_from_path(tree.path("小说"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, to_json(*payload));
}

// A folder with no text files answers an empty list, and the trailing slash does not change
// root_name.
TEST(FolderImport, EmptyAnswersAndRootNames) {
  FixtureTree tree;
  tree.folder("only-images");
  tree.file("only-images/a.png");
  const auto answer = import_folder_text_files_from_path(tree.path("only-images/"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, R"({"root_name":"only-images","files":[]})");

  // A root folder name that is not UTF-8 falls back to a fixed default root_name. A file name that
  // is not UTF-8 keeps a replaced relative_path, but its name becomes untitled.
  tree.folder("bad\xff");
  tree.file("bad\xff/x\xfe.txt", "text");
  auto payload = import_folder(tree.path("bad\xff"));
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(payload->root_name, "导入文件夹");
  ASSERT_EQ(payload->files.size(), 1u);
  EXPECT_EQ(payload->files[0].name, "untitled");
  EXPECT_EQ(payload->files[0].relative_path, "x" + kFffd + ".txt");
}

// Contents are decoded as UTF-8 only. A BOM and CRLF are kept, and UTF-16 is not recognised, so
// its FF FE mark becomes two replacement characters and its NULs stay.
TEST(FolderImport, DecodesUtf8AndNothingElse) {
  FixtureTree tree;
  // \xff, \xc0 and \xaf each give one replacement, three in all.
  tree.file("bad.txt", "ok \xff\xc0\xaf end");
  tree.file("bom.md", "\xEF\xBB\xBF# title\r\n");
  tree.file("utf16.txt", std::string("\xFF\xFE" "a\0b\0", 6));
  tree.file("empty.txt", "");
  auto payload = import_folder(tree.root());
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(by_relative_path(*payload), (std::map<std::string, std::string>{
                                            {"bad.txt", "ok " + kFffd + kFffd + kFffd + " end"},
                                            {"bom.md", "\xEF\xBB\xBF# title\r\n"},
                                            {"utf16.txt", kFffd + kFffd + std::string("a\0b\0", 4)},
                                            {"empty.txt", ""},
                                        }));
}

// Links back to an ancestor, by relative or absolute path, end instead of looping. A second link
// into Sub yields its file under only one of the two paths, and a linked folder outside the root
// is walked under the link's name.
TEST(FolderImport, LinksToFoldersAreFollowedOnceAndLoopsEnd) {
  FixtureTree tree;
  tree.folder("root");
  tree.folder("root/Sub");
  tree.file("root/Sub/a.txt", "a");
  tree.link("..", "root/Sub/up");          // back to an ancestor
  tree.link(tree.path("root"), "root/Sub/abs-up");
  tree.link("Sub", "root/again");          // a second way into Sub
  tree.folder("elsewhere");
  tree.file("elsewhere/e.md", "e");
  tree.link(tree.path("elsewhere"), "root/linked");
  tree.link("self", "root/self");          // a link to itself: neither folder nor text

  auto payload = import_folder(tree.path("root"));
  ASSERT_TRUE(payload.ok()) << payload.error();
  const auto files = by_relative_path(*payload);
  // Two files in all: e.md through the link, and a.txt once.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("linked/e.md"), 1u);
  EXPECT_TRUE(files.count("Sub/a.txt") + files.count("again/a.txt") == 1u);
}

// A fifo and a link to /dev/zero both carry text extensions, yet neither is read, so the import
// neither waits on the pipe nor reads an endless device.
TEST(FolderImport, SpecialFilesNeverBlock) {
  FixtureTree tree;
  tree.fifo("pipe.txt");
  tree.file("a.txt", "a");
  tree.link("/dev/zero", "zero.log");
  auto payload = import_folder(tree.root());
  ASSERT_TRUE(payload.ok()) << payload.error();
  EXPECT_EQ(by_relative_path(*payload), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}

// A broken link with a text extension inside the folder fails the whole import with the read error
// instead of being skipped. The empty path, a missing path and a path through a file share one
// text.
TEST(FolderImport, FailureTexts) {
  FixtureTree tree;
  const std::string file = tree.file("a.txt");
  tree.folder("with-broken");
  tree.link(tree.path("missing"), "with-broken/gone.txt");

  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"", "目录不存在"},
      {tree.path("missing"), "目录不存在"},
      {file + "/x", "目录不存在"},
      {file, "目标不是文件夹"},
      {tree.path("with-broken"), "读取文件失败: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    const auto answer = import_folder_text_files_from_path(c.path);
    ASSERT_FALSE(answer.ok()) << c.path;
    EXPECT_EQ(answer.error(), c.error) << c.path;
  }
}

// A mode-0 folder deep in the tree, or a mode-0 file, fails the whole import, and each case gives
// its own prefix. The root is set to 0755 first so only those parts deny the unprivileged run.
TEST(FolderImport, UnreadablePartsAnywhereFailTheWholeImport) {
  FixtureTree tree;
  ::chmod(tree.root().c_str(), 0755);
  tree.folder("deny-folder");
  tree.file("deny-folder/a.txt", "a");
  tree.folder("deny-folder/Sub");
  tree.folder("deny-folder/Sub/Locked");
  ::chmod(tree.path("deny-folder/Sub/Locked").c_str(), 0);
  tree.folder("deny-file");
  tree.folder("deny-file/Sub");
  tree.file("deny-file/Sub/secret.md", "s");
  ::chmod(tree.path("deny-file/Sub/secret.md").c_str(), 0);

  const std::string folder = tree.path("deny-folder");
  const std::string file = tree.path("deny-file");
  EXPECT_EQ(run_without_privileges([&] { return import_folder_text_files_from_path(folder).error(); }),
            "读取目录失败: Permission denied (os error 13)");
  EXPECT_EQ(run_without_privileges([&] { return import_folder_text_files_from_path(file).error(); }),
            "读取文件失败: Permission denied (os error 13)");
}

#if defined(QUARN_TEST_HOOKS)
// The hook caps a read allocation at 1 MiB, so reading the 2 MiB file fails with ENOMEM for both
// the folder command and the path-list command. The hook is reset before asserting, so a failed
// assertion cannot leave it set.
TEST(FolderImport, OutOfMemoryIsAnAnswer) {
  FixtureTree tree;
  tree.file("big.txt", std::string(2 << 20, 'x'));
  test_hooks::import_read_allocation_limit = 1 << 20;
  const auto folder = import_folder_text_files_from_path(tree.root());
  const auto files = import_text_files_from_paths({tree.path("big.txt")});
  test_hooks::import_read_allocation_limit = 0;
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "读取文件失败: Cannot allocate memory (os error 12)");
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error(), "读取文件失败: Cannot allocate memory (os error 12)");
}
#endif

// Records follow the argument order, duplicates included. A link is read through, but its record
// is named after the link.
TEST(FileImport, RecordsInArgumentOrder) {
  FixtureTree tree;
  const std::string notes = tree.file("NOTES.TXT", "notes");
  const std::string other = tree.file("other.md", "other");
  const std::string linked = tree.link(notes, "link.txt");

  // other is passed twice, and both records are kept.
  const auto answer = import_text_files_from_paths({other, notes, other, linked});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const auto json = nlohmann::ordered_json::parse(*answer);
  ASSERT_EQ(json.size(), 4u);
  EXPECT_EQ(json[0].dump(), R"({"relative_path":"other.md","name":"other.md","content":"other"})");
  EXPECT_EQ(json[1].dump(), R"({"relative_path":"NOTES.TXT","name":"NOTES.TXT","content":"notes"})");
  EXPECT_EQ(json[2], json[0]);
  EXPECT_EQ(json[3]["name"], "link.txt");
  EXPECT_EQ(json[3]["content"], "notes");

  // An empty path list answers an empty JSON array.
  const auto empty = import_text_files_from_paths({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "[]");

  // A file name that is not UTF-8 gives untitled for both name and relative_path, while the bad
  // byte in the content is replaced.
  auto record = import_text_file(tree.file("\xff.md", "x\xff"));
  ASSERT_TRUE(record.ok()) << record.error();
  EXPECT_EQ(record->name, "untitled");
  EXPECT_EQ(record->relative_path, "untitled");
  EXPECT_EQ(record->content, "x" + kFffd);
}

// In each case the middle of three paths fails, and the answer is that failure's text, not
// records. A folder, a missing path, a fifo, a path through a file and an embedded NUL all count
// as not a file; a png is refused as not text.
TEST(FileImport, FirstFailureEndsTheCommand) {
  FixtureTree tree;
  const std::string first = tree.file("first.txt", "1");
  const std::string third = tree.file("third.txt", "3");
  const std::string image = tree.file("photo.png");
  const std::string folder = tree.folder("folder.txt");
  const std::string fifo = tree.fifo("pipe.txt");
  ::chmod(tree.root().c_str(), 0755);
  const std::string locked = tree.file("locked.txt", "l");
  ::chmod(locked.c_str(), 0);

  struct Case {
    std::string second;
    std::string error;
  } cases[] = {
      {folder, "目标不是文件"},
      {tree.path("missing.txt"), "目标不是文件"},
      {fifo, "目标不是文件"},
      {first + "/x.txt", "目标不是文件"},
      {std::string("a\0.txt", 6), "目标不是文件"},
      {image, "仅支持导入文本文件"},
  };
  for (const Case& c : cases) {
    const auto answer = import_text_files_from_paths({first, c.second, third});
    ASSERT_FALSE(answer.ok()) << c.second;
    EXPECT_EQ(answer.error(), c.error) << c.second;
  }
  // A mode-0 file, read without privileges, gives the read error with errno 13.
  EXPECT_EQ(run_without_privileges([&] { return import_text_files_from_paths({first, locked, third}).error(); }),
            "读取文件失败: Permission denied (os error 13)");
}

}  // namespace
}  // namespace quarn::commands
