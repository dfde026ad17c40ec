// save_export_file with the real GTK save dialog, shown by the main loop after
// the call returned: its settings, a cancel, and a name typed without extension.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <iterator>

#include "host/src/commands/commands.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/chooser_driver.h"
#include "tests/support/late_answer.h"

namespace quarn::commands {
namespace {

using quarn::testing::open_chooser;
using quarn::testing::pump_until;

// Each test needs a real display; without one the test is skipped.
class SaveDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  // Starts the command, which returns before its dialog shows; waits for the
  // dialog, lets `answer_dialog` close it and waits for the answer.
  std::string save(const std::string& name, const std::string& content,
                   const std::function<void(GtkWidget*)>& answer_dialog) {
    const quarn::testing::LateAnswer answer;
    save_export_file(name, content, answer.callback());
    // Right after the call returns no dialog is open yet, which shows the main loop displays it
    // later.
    EXPECT_EQ(open_chooser(), nullptr);
    GtkWidget* dialog = nullptr;
    // The predicate stores the dialog it finds; if none ever appears, the dialog is not answered
    // and the wait for an answer fails.
    EXPECT_TRUE(pump_until([&] { return (dialog = open_chooser()) != nullptr; }));
    if (dialog != nullptr) answer_dialog(dialog);
    EXPECT_TRUE(pump_until([&] { return answer.answered(); }));
    return answer.text();
  }
};

TEST_F(SaveDialogTest, ShowsTheSuggestedNameAndOneHtmlTypeAndCancels) {
  const std::string name = "小说 \"终章\"_导出_20240131.html";
  // The suggested name is shown unchanged, under one HTML filter, with overwrite confirmation.
  const std::string answer = save(name, "<p/>", [&](GtkWidget* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), GTK_FILE_CHOOSER_ACTION_SAVE);
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    EXPECT_STREQ(current, name.c_str());
    g_free(current);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    ASSERT_EQ(g_slist_length(filters), 1u);
    EXPECT_STREQ(gtk_file_filter_get_name(GTK_FILE_FILTER(filters->data)), "HTML 文件");
    g_slist_free(filters);
    EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(chooser));
    // The dialog is attached to no window and is not modal.
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), nullptr);
    EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(dialog)));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  });
  EXPECT_EQ(answer, "null");
}

TEST_F(SaveDialogTest, NameTypedWithoutExtensionIsWrittenAsHtml) {
  quarn::testing::FixtureTree tree;
  const std::string folder = tree.folder("Exports");
  // The suggested name is ignored, because a new folder and a name without extension are typed in
  // its place.
  const std::string answer = save("ignored.html", "<h1>导出</h1>\n", [&](GtkWidget* dialog) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "report");
    // Lets pending events run so the folder and name changes take effect before the dialog is
    // accepted.
    pump_until([] { return !g_main_context_pending(nullptr); });
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  });
  // The answer is the JSON string of the chosen path with ".html" added, and the file holds the
  // content byte for byte.
  EXPECT_EQ(answer, nlohmann::json(folder + "/report.html").dump());
  std::ifstream in(folder + "/report.html", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<h1>导出</h1>\n");
}

}  // namespace
}  // namespace quarn::commands
