// save_export_file with the dialog answered by a stand-in: the extension rule,
// exact bytes, replacement, the answer's text and the prefixed write errors.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/src/commands/commands.h"
#include "os/save_dialog.h"
#include "tests/support/chooser_driver.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/late_answer.h"

namespace quarn::commands {
namespace {

using quarn::testing::FixtureTree;
using quarn::testing::read_file;

class SaveExportFileTest : public ::testing::Test {
 protected:
  void TearDown() override { os::testing::set_save_dialog_stand_in(nullptr); }

  // The dialog "chooses" `path` (none: cancelled); records what it was shown.
  void dialog_answers(std::optional<std::string> path) {
    os::testing::set_save_dialog_stand_in([this, path](const os::SaveDialogSettings& settings) {
      shown_ = settings;
      return path;
    });
  }

  // The answer as text: the JSON of a path or null, or "error: " + the text.
  // The stand-in answers on the main loop, which this thread turns meanwhile.
  static std::string save(const std::string& name, const std::string& content) {
    // The answer arrives later on the main loop, so this thread pumps it until the answer comes.
    const quarn::testing::LateAnswer answer;
    save_export_file(name, content, answer.callback());
    EXPECT_TRUE(quarn::testing::pump_until([&] { return answer.answered(); }));
    return answer.text();
  }

  // A temporary folder tree that the tests write into.
  FixtureTree tree_;
  std::optional<os::SaveDialogSettings> shown_;
};

TEST_F(SaveExportFileTest, DialogIsSetUpWithTheNameUnchangedAndOneHtmlType) {
  dialog_answers(std::nullopt);
  const std::string name = "我的 项目_导出_20240131.html";
  EXPECT_EQ(save(name, "<p>x</p>"), "null");
  ASSERT_TRUE(shown_.has_value());
  EXPECT_EQ(shown_->suggested_name, name);
  EXPECT_EQ(shown_->filter_name, "HTML 文件");
  EXPECT_EQ(shown_->filter_pattern, "*.html");
}

TEST_F(SaveExportFileTest, LastComponentWithoutExtensionGetsHtml) {
  // Dots in a folder name do not count: the extension is judged on the last component only.
  tree_.folder("a.b");
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {
      {"report", "report.html"},     {"report.txt", "report.txt"}, {"name.", "name."},
      {".notes", ".notes.html"},     {"a.b/report", "a.b/report.html"},
      {"报告", "报告.html"},         {"x.tar.gz", "x.tar.gz"},     {"..dots", "..dots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    dialog_answers(tree_.path(c.chosen));
    const std::string expected = tree_.path(c.written);
    // The content contains the chosen name, so each case writes a file of its own.
    EXPECT_EQ(save("ignored.html", "<html>" + std::string(c.chosen) + "</html>"), nlohmann::json(expected).dump());
    EXPECT_EQ(read_file(expected), "<html>" + std::string(c.chosen) + "</html>");
  }
}

TEST_F(SaveExportFileTest, AddedExtensionNamingAnExistingFileAsksAgainBeforeReplacingIt) {
  const std::string existing = tree_.file("report.html", "keep me");
  std::vector<os::SaveDialogSettings> shown;
  // First the user types "report"; asked again with the whole name, cancels.
  std::vector<std::optional<std::string>> answers = {tree_.path("report"), std::nullopt};
  os::testing::set_save_dialog_stand_in([&](const os::SaveDialogSettings& settings) {
    shown.push_back(settings);
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  EXPECT_EQ(save("ignored.html", "new"), "null");
  EXPECT_EQ(read_file(existing), "keep me");
  ASSERT_EQ(shown.size(), 2u);
  // The second dialog suggests the full name and starts in the folder of the first choice.
  EXPECT_EQ(shown[1].suggested_name, "report.html");
  EXPECT_EQ(shown[1].start_folder, tree_.path(""));

  // Confirmed in the dialog this time: replaced.
  shown.clear();
  // This time the second dialog returns the existing path, which counts as confirmed, so the file
  // is replaced.
  answers = {tree_.path("report"), existing};
  EXPECT_EQ(save("ignored.html", "new"), nlohmann::json(existing).dump());
  EXPECT_EQ(read_file(existing), "new");
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(SaveExportFileTest, WritesTheExactBytesAndReplacesAnExistingFile) {
  const std::string path = tree_.file("old.html", std::string(4096, 'o'));
  dialog_answers(path);
  // Carriage returns, tabs and a four-byte UTF-8 character must reach the file unchanged; the
  // 4096-byte old file checks that longer content is cut away.
  const std::string content = "<p>第一行\r\n second\n\tthird\r</p>\xF0\x9F\x93\x96";
  EXPECT_EQ(save("old.html", content), nlohmann::json(path).dump());
  EXPECT_EQ(read_file(path), content);

  // Empty content leaves an empty file rather than the old bytes.
  EXPECT_EQ(save("old.html", ""), nlohmann::json(path).dump());
  EXPECT_EQ(read_file(path), "");
}

TEST_F(SaveExportFileTest, AnswerIsTheJsonTextOfThePathWithInvalidBytesReplaced) {
  // A quote and a backslash in the folder name test the JSON escaping of the answer.
  tree_.folder("q\"uote\\d");
  const std::string raw = tree_.path("q\"uote\\d/bad\xFF name.html");
  dialog_answers(raw);
  const std::string answer = save("x.html", "ok");
  // The invalid 0xFF byte becomes U+FFFD in the answer only.
  EXPECT_EQ(nlohmann::json::parse(answer).get<std::string>(), tree_.path("q\"uote\\d/bad\xEF\xBF\xBD name.html"));
  EXPECT_EQ(read_file(raw), "ok") << "the file itself goes where the dialog pointed";
}

TEST_F(SaveExportFileTest, WriteFailuresAnswerThePrefixedIoErrorText) {
  tree_.file("plain");
  tree_.folder("folder.html");
  const struct {
    const char* chosen;
    const char* error;
  } cases[] = {
      {"plain/report.html", "保存导出文件失败: Not a directory (os error 20)"},
      {"folder.html", "保存导出文件失败: Is a directory (os error 21)"},
      {"missing/report.html", "保存导出文件失败: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    dialog_answers(tree_.path(c.chosen));
    EXPECT_EQ(save("report.html", "<p/>"), std::string("error: ") + c.error);
  }
}

TEST_F(SaveExportFileTest, FolderWithoutWriteAccessAnswersAccessDenied) {
  ::chmod(tree_.root().c_str(), 0755);
  const std::string locked = tree_.folder("locked");
  ::chmod(locked.c_str(), 0555);
  dialog_answers(locked + "/report.html");
  // Root may write anywhere: the save runs in a fresh process (the test run
  // again, alone) that gives up root first; it says what it saw on stderr.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 3 means root could not be dropped, and that fails the ExitedWithCode(0) check; the
  // brackets and parentheses in the expected stderr are escaped because it is a regular
  // expression.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        const std::string answer = save("report.html", "<p/>");
        const bool written = read_file(locked + "/report.html").has_value();
        std::fprintf(stderr, "answer=[%s] written=%d\n", answer.c_str(), written ? 1 : 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0),
      "answer=\\[error: 保存导出文件失败: Permission denied \\(os error 13\\)\\] written=0");
}

}  // namespace
}  // namespace quarn::commands
