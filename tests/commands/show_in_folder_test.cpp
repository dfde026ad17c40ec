// show_in_folder on a private session bus: a fake file manager owned by the
// test gets the file's URI; without one the parent folder goes to the desktop's
// default folder opener.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/src/commands/commands.h"
#include "tests/commands/fake_desktop.h"
#include "tests/commands/fake_file_manager.h"
#include "tests/support/fixture_tree.h"

namespace quarn::commands {
namespace {

using quarn::testing::FakeDesktop;
using quarn::testing::FakeFileManager;
using quarn::testing::FixtureTree;

const bool kDesktopReady = (FakeDesktop::instance(), true);

std::string answer_text(const Result<std::string>& answer) {
  return answer.ok() ? answer.value() : "error: " + answer.error();
}

std::string file_uri(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  return text;
}

class ShowInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}) {
      if (const char* value = g_getenv(name)) saved_env_.emplace_back(name, value);
    }
    // A bus of this test's own: no other test's file manager can answer here.
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    FakeDesktop::clear(FakeDesktop::instance().folder_opener_log());
  }
  void TearDown() override {
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    // Taking the bus down unsets these; later tests in this process need them.
    for (const auto& [name, value] : saved_env_) g_setenv(name.c_str(), value.c_str(), TRUE);
  }

  std::vector<std::pair<std::string, std::string>> saved_env_;
  GTestDBus* bus_ = nullptr;
  FixtureTree tree_;
};

TEST_F(ShowInFolderTest, FileManagerOnTheBusIsAskedToShowTheFile) {
  FakeFileManager file_manager;
  const std::string spaced = tree_.file("with space #1.html", "x");
  const std::string missing = tree_.path("never written.html");
  EXPECT_EQ(answer_text(show_in_folder(spaced)), "null");
  EXPECT_EQ(answer_text(show_in_folder(missing)), "null");
  const auto calls = file_manager.wait_for_calls(2);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].uris, std::vector<std::string>{file_uri(spaced)});
  EXPECT_EQ(calls[0].startup_id, "");
  EXPECT_EQ(calls[1].uris, std::vector<std::string>{file_uri(missing)});
  EXPECT_TRUE(FakeDesktop::wait_for_lines(FakeDesktop::instance().folder_opener_log(), 1, 0.2).empty())
      << "the folder must not also be opened";
}

TEST_F(ShowInFolderTest, WithoutAFileManagerTheParentFolderIsOpened) {
  const std::string folder = tree_.folder("导出 folder");
  EXPECT_EQ(answer_text(show_in_folder(folder + "/not there yet.html")), "null");
  // GIO hands a local folder to the opener as a path.
  const auto lines = FakeDesktop::wait_for_lines(FakeDesktop::instance().folder_opener_log(), 1);
  EXPECT_EQ(lines, std::vector<std::string>{folder});
}

TEST_F(ShowInFolderTest, FailedStartAnswersTheLauncherTextAlone) {
  const Result<std::string> answer = show_in_folder(tree_.path("no folder/file.html"));
  ASSERT_FALSE(answer.ok());
  RecordProperty("error", answer.error());
  EXPECT_NE(answer.error().find("No such file or directory"), std::string::npos) << answer.error();
  EXPECT_TRUE(FakeDesktop::wait_for_lines(FakeDesktop::instance().folder_opener_log(), 1, 0.2).empty());
}

}  // namespace
}  // namespace quarn::commands
