// pick_folder_text_files with the real GTK folder chooser: shown by the main
// loop after the call returned, the chosen folder imported on a worker.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "host/src/commands/import_commands.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/chooser_driver.h"
#include "tests/support/late_answer.h"

namespace quarn::commands {
namespace {

using quarn::testing::open_chooser;
using quarn::testing::pump_until;

class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  // Starts the command, which returns before its chooser shows; waits for the
  // chooser, lets `answer_chooser` close it and waits for the answer (which
  // comes from a worker when a folder was chosen).
  std::string pick(const std::function<void(GtkWidget*)>& answer_chooser) {
    const quarn::testing::LateAnswer answer;
    pick_folder_text_files(answer.callback());
    EXPECT_EQ(open_chooser(), nullptr);
    EXPECT_FALSE(answer.answered());
    GtkWidget* chooser = nullptr;
    EXPECT_TRUE(pump_until([&] { return (chooser = open_chooser()) != nullptr; }));
    if (chooser != nullptr) {
      EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), nullptr);
      EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(chooser)));
      answer_chooser(chooser);
    }
    EXPECT_TRUE(pump_until([&] { return answer.answered(); }));
    return answer.text();
  }
};

TEST_F(FolderDialogTest, CancelledAnswersNull) {
  const std::string answer =
      pick([](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(answer, "null");
}

TEST_F(FolderDialogTest, ChosenFolderIsImported) {
  quarn::testing::FixtureTree tree;
  tree.folder("Chosen");
  tree.file("Chosen/a.txt", "chosen text");
  const std::string folder = tree.path("Chosen");
  const std::string answer = pick([&](GtkWidget* chooser) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    pump_until([] { return !g_main_context_pending(nullptr); });
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(answer, R"({"root_name":"Chosen","files":[{"relative_path":"a.txt","name":"a.txt","content":"chosen text"}]})");
}

}  // namespace
}  // namespace quarn::commands
