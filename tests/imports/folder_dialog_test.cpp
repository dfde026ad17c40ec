// pick_folder_text_files with the real GTK folder chooser: shown from a worker
// while the main loop keeps running, and from the main thread itself.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "host/src/commands/import_commands.h"
#include "os/folder_dialog.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/chooser_driver.h"

namespace quarn::commands {
namespace {

using quarn::testing::open_chooser;
using quarn::testing::pump_until;

class FolderDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }

  // Starts the command on a worker, waits for its chooser, lets `answer_chooser` close it.
  std::string pick_on_worker(const std::function<void(GtkWidget*)>& answer_chooser) {
    std::atomic<bool> finished = false;
    std::optional<Result<std::string>> answer;
    std::thread worker([&] {
      answer.emplace(pick_folder_text_files());
      finished = true;
    });
    GtkWidget* chooser = nullptr;
    EXPECT_TRUE(pump_until([&] { return (chooser = open_chooser()) != nullptr; }));
    if (chooser != nullptr) {
      EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
      EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), nullptr);
      EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(chooser)));
      answer_chooser(chooser);
    }
    EXPECT_TRUE(pump_until([&] { return finished.load(); }));
    worker.join();
    if (!answer->ok()) return "error: " + answer->error();
    return answer->value();
  }
};

TEST_F(FolderDialogTest, CancelledFromAWorkerAnswersNull) {
  const std::string answer =
      pick_on_worker([](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(answer, "null");
}

TEST_F(FolderDialogTest, ChosenFolderIsImported) {
  quarn::testing::FixtureTree tree;
  tree.folder("Chosen");
  tree.file("Chosen/a.txt", "chosen text");
  const std::string folder = tree.path("Chosen");
  const std::string answer = pick_on_worker([&](GtkWidget* chooser) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    pump_until([] { return !g_main_context_pending(nullptr); });
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  });
  EXPECT_EQ(answer, R"({"root_name":"Chosen","files":[{"relative_path":"a.txt","name":"a.txt","content":"chosen text"}]})");
}

TEST_F(FolderDialogTest, OnTheMainThreadItRunsWithoutDeadlock) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::optional<std::optional<std::string>> picked;
  struct Context {
    GMainLoop* loop;
    std::optional<std::optional<std::string>>* picked;
  } context{loop, &picked};
  g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        GtkWidget* chooser = open_chooser();
        if (chooser == nullptr) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Context*>(data);
        c->picked->emplace(os::pick_folder());
        g_main_loop_quit(c->loop);
        return G_SOURCE_REMOVE;
      },
      &context);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, std::nullopt);
}

}  // namespace
}  // namespace quarn::commands
