// The folder import on several workers: the same answer as reading one file at
// a time, the first failure in walk order, and files that change mid-import.
#include "host/src/commands/import_folder_answer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "host/src/commands/import_commands.h"
#include "host/src/commands/import_text_files.h"
#include "shell/resources/memory_budget.h"
#include "tests/support/fixture_tree.h"

namespace quarn::commands {
namespace {

#if defined(QUARN_TEST_HOOKS)

using quarn::testing::FixtureTree;
using quarn::testing::run_without_privileges;

// The import with a set number of workers (1 reads one file at a time).
Result<std::string> import_with(unsigned workers, const std::string& root,
                                std::function<void()> before_reading = nullptr) {
  test_hooks::import_worker_count = workers;
  test_hooks::import_before_reading = std::move(before_reading);
  auto answer = import_folder_text_files_from_path(root);
  test_hooks::import_worker_count = 0;
  test_hooks::import_before_reading = nullptr;
  return answer;
}

std::string text_of(int i) {
  switch (i % 6) {
    case 0: return "plain " + std::to_string(i);
    case 1: return "\"quoted\"\\ \r\n\t\b\f" + std::string("\x01\x1f\0", 3) + " 第" + std::to_string(i) + "章";
    case 2: return "";
    case 3: return "bad \xff\xc0\xaf end \xe2\x82";
    case 4: return std::string(70000 + i, 'x') + "\n\"" + std::string(33, 'y');
    default: return "\xEF\xBB\xBF" + std::string(i * 37, '\n');
  }
}

TEST(ParallelFolderImport, SameAnswerAsOneFileAtATime) {
  FixtureTree tree;
  tree.folder("卷一");
  tree.folder("卷一/深处");
  tree.folder("Other");
  const std::string folders[] = {"", "卷一/", "卷一/深处/", "Other/"};
  for (int i = 0; i < 40; ++i) tree.file(folders[i % 4] + "f" + std::to_string(i) + ".txt", text_of(i));
  tree.file("卷一/name\xff.md", "odd name");
  tree.file("卷一/photo.png", "\x89PNG");
  tree.fifo("Other/pipe.txt");
  tree.link("/dev/null", "Other/null.log");

  const auto one_by_one = import_with(1, tree.root());
  ASSERT_TRUE(one_by_one.ok()) << one_by_one.error();
  auto payload = import_folder(tree.root());
  ASSERT_TRUE(payload.ok()) << payload.error();
  ASSERT_EQ(payload->files.size(), 41u);
  EXPECT_EQ(*one_by_one, to_json(*payload));
  for (unsigned workers : {2u, 3u, 8u, 64u}) {
    const auto parallel = import_with(workers, tree.root());
    ASSERT_TRUE(parallel.ok()) << parallel.error();
    EXPECT_EQ(*parallel, *one_by_one) << workers << " workers";
  }
}

// Escaping lengthens texts by a little or many times over, in a few files or
// in all: records move far up, into the room left for escapes or past it.
TEST(ParallelFolderImport, TextsThatEscapingLengthensAnyAmount) {
  for (int heavy_every : {1, 4, 1000}) {
    FixtureTree tree;
    for (int i = 0; i < 48; ++i) {
      const bool heavy = i % heavy_every == 0;
      const std::string text = heavy ? std::string(3000 + i, '\x01') + "\"\n" : std::string(30000 + i, 'p');
      tree.file("f" + std::to_string(i) + ".txt", text + text_of(i));
    }
    const auto one_by_one = import_with(1, tree.root());
    ASSERT_TRUE(one_by_one.ok()) << one_by_one.error();
    for (unsigned workers : {2u, 5u, 8u}) {
      const auto parallel = import_with(workers, tree.root());
      ASSERT_TRUE(parallel.ok()) << parallel.error();
      EXPECT_EQ(*parallel, *one_by_one) << "every " << heavy_every << ", " << workers << " workers";
    }
  }
}

// A file that reports no size (as those of /proc do) is still read whole.
TEST(ParallelFolderImport, FilesThatReportNoSizeAreReadWhole) {
  FixtureTree tree;
  for (int i = 0; i < 10; ++i) tree.file("f" + std::to_string(i) + ".txt", text_of(i));
  tree.link("/proc/version", "version.txt");
  const auto one_by_one = import_with(1, tree.root());
  ASSERT_TRUE(one_by_one.ok()) << one_by_one.error();
  EXPECT_NE(one_by_one->find("\"content\":\"Linux version"), std::string::npos);
  const auto parallel = import_with(4, tree.root());
  ASSERT_TRUE(parallel.ok()) << parallel.error();
  EXPECT_EQ(*parallel, *one_by_one);
}

// Many files fail, in three ways, while others read well: whichever worker
// meets a failure first, the answer is the earliest in walk order.
TEST(ParallelFolderImport, FirstFailureInWalkOrderIsTheAnswer) {
  FixtureTree tree;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    switch (i % 4) {
      case 0: tree.link(tree.path("missing"), name); break;
      case 1: tree.link(name, name); break;  // a loop of one link
      case 2: tree.file(name, std::string(2 << 20, 'x')); break;
      default: tree.file(name, text_of(i));
    }
  }
  const TextFilePlan plan = plan_text_files(tree.root());
  ASSERT_EQ(plan.files.size(), 60u);
  const std::string failures[] = {"读取文件失败: No such file or directory (os error 2)",
                                  "读取文件失败: Too many levels of symbolic links (os error 40)",
                                  "读取文件失败: Cannot allocate memory (os error 12)"};
  std::string expected;
  for (const auto& file : plan.files) {
    const int kind = std::stoi(file.name.substr(1)) % 4;
    if (kind < 3) {
      expected = failures[kind];
      break;
    }
  }

  test_hooks::import_read_allocation_limit = 1 << 20;
  for (int round = 0; round < 5; ++round) {
    for (unsigned workers : {1u, 2u, 4u, 8u}) {
      const auto answer = import_with(workers, tree.root());
      ASSERT_FALSE(answer.ok()) << workers << " workers";
      EXPECT_EQ(answer.error(), expected) << workers << " workers";
    }
  }
  test_hooks::import_read_allocation_limit = 0;
}

// A folder that cannot be listed ends the walk; a file read failure before it
// in walk order is still the answer.
TEST(ParallelFolderImport, ReadFailuresBeforeAnUnlistableFolderComeFirst) {
  FixtureTree tree;
  ::chmod(tree.root().c_str(), 0755);
  tree.folder("A");
  for (int i = 0; i < 12; ++i) tree.file("A/f" + std::to_string(i) + ".txt", text_of(i));
  tree.link(tree.path("missing"), "A/gone.txt");
  tree.folder("A/B");
  tree.folder("A/B/Locked");
  ::chmod(tree.path("A/B/Locked").c_str(), 0);

  const std::string root = tree.root();
  const std::string answers = run_without_privileges([&] {
    std::string all;
    for (unsigned workers : {1u, 2u, 4u}) {
      const auto answer = import_with(workers, root);
      all += (answer.ok() ? std::string("ok") : answer.error()) + "\n";
    }
    const TextFilePlan plan = plan_text_files(root);
    const bool gone_planned =
        std::any_of(plan.files.begin(), plan.files.end(), [](const auto& f) { return f.name == "gone.txt"; });
    return all + (gone_planned ? "gone first" : "walk first");
  });
  const std::string failure = answers.ends_with("gone first") ? "读取文件失败: No such file or directory (os error 2)"
                                                              : "读取目录失败: Permission denied (os error 13)";
  EXPECT_EQ(answers.substr(0, answers.rfind('\n') + 1), failure + "\n" + failure + "\n" + failure + "\n");
}

// A file changes between its size being taken and its reading: the answer is
// still whole and current, or the failure a one-by-one import would give.
TEST(ParallelFolderImport, FilesChangedBeforeTheyAreRead) {
  struct Case {
    const char* name;
    std::function<void(const FixtureTree&)> change;
    const char* error;  // nullptr: the answer equals a one-by-one import after the change
  } cases[] = {
      {"grown", [](const FixtureTree& t) { t.file("f5.txt", "text 5 and more"); }, nullptr},
      {"shrunk", [](const FixtureTree& t) { t.file("f5.txt", "t5"); }, nullptr},
      {"same length", [](const FixtureTree& t) { t.file("f5.txt", "TEXT 5"); }, nullptr},
      {"now needs escapes", [](const FixtureTree& t) { t.file("f5.txt", "te\"t\n5"); }, nullptr},
      {"now ill-formed", [](const FixtureTree& t) { t.file("f5.txt", "text \xff"); }, nullptr},
      {"now a FIFO",
       [](const FixtureTree& t) {
         ::unlink(t.path("f5.txt").c_str());
         t.fifo("f5.txt");
       },
       nullptr},
      {"removed", [](const FixtureTree& t) { ::unlink(t.path("f5.txt").c_str()); },
       "读取文件失败: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    FixtureTree tree;
    for (int i = 0; i < 20; ++i) tree.file("f" + std::to_string(i) + ".txt", "text " + std::to_string(i));
    const auto answer = import_with(4, tree.root(), [&] { c.change(tree); });
    if (c.error != nullptr) {
      ASSERT_FALSE(answer.ok()) << c.name;
      EXPECT_EQ(answer.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(answer.ok()) << c.name << ": " << answer.error();
    const auto after = import_with(1, tree.root());
    ASSERT_TRUE(after.ok()) << c.name;
    EXPECT_EQ(*answer, *after) << c.name;
    EXPECT_NE(answer->find("\"f4.txt\""), std::string::npos) << c.name;
  }
}


// What an import holds (each worker's file and the answer it builds) counts
// against the memory budget for pages' data: a file or an answer that does not
// fit is refused before it is held, with one worker or several, and an import
// that fits still works.
TEST(ParallelFolderImport, StaysWithinTheMemoryBudget) {
  constexpr std::size_t kMiB = 1 << 20;
  shell::page_memory_budget().set_limit(16 * kMiB);
  FixtureTree big_file;
  big_file.file("big.txt", std::string(20 * kMiB, 'x'));
  FixtureTree many;
  for (int i = 0; i < 8; ++i) many.file("part" + std::to_string(i) + ".txt", std::string(3 * kMiB, 'y'));
  FixtureTree few;
  for (int i = 0; i < 2; ++i) few.file("part" + std::to_string(i) + ".txt", std::string(3 * kMiB, 'z'));
  const std::string free_text = " of the 16 MiB the host keeps for pages' data are free";

  for (unsigned workers : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const auto file = import_with(workers, big_file.root());
    ASSERT_FALSE(file.ok());
    // One by one, the file that does not fit is named; in parallel the whole
    // answer (with room for escapes) is counted before anything is read.
    EXPECT_EQ(file.error(), workers == 1 ? "读取文件失败: not enough memory for the text of " +
                                               big_file.path("big.txt") + ": it needs 20 MiB, and 16 MiB" + free_text
                                         : "读取文件失败: not enough memory for the imported files' text: it needs 25 "
                                           "MiB, and 16 MiB" +
                                               free_text);
    const auto answer = import_with(workers, many.root());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().rfind("读取文件失败: not enough memory for ", 0), 0u) << answer.error();
    EXPECT_EQ(shell::page_memory_budget().in_use(), 0u);
    const auto fits = import_with(workers, few.root());
    ASSERT_TRUE(fits.ok()) << fits.error();
    EXPECT_EQ(nlohmann::json::parse(*fits)["files"].size(), 2u);
  }
  const auto paths = import_text_files_from_paths({many.path("part0.txt"), many.path("part1.txt"),
                                                   many.path("part2.txt"), many.path("part3.txt"),
                                                   many.path("part4.txt")});
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error().rfind("读取文件失败: not enough memory for the imported files' text: ", 0), 0u)
      << paths.error();
  EXPECT_EQ(shell::page_memory_budget().in_use(), 0u);
}

#endif

}  // namespace
}  // namespace quarn::commands
