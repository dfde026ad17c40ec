// Open system dialogs hold no worker: with more save and folder dialogs open
// than the run time has workers, another asynchronous command is answered at
// once, and closing the dialogs answers each of their calls.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "host/src/main/dispatch_command.h"
#include "shell/ipc/async_runtime.h"
#include "shell/ipc/call_arguments.h"
#include "tests/bridge/recording_reply.h"
#include "tests/support/chooser_driver.h"

namespace quarn::host {
namespace {

using quarn::testing::open_choosers;
using quarn::testing::pump_until;
using quarn::testing::RecordingSink;

// Parses the JSON arguments, starts the command with a RecordingSink as its reply, and returns
// that sink so the caller can watch for the answer; dispatch_command must accept the call.
std::shared_ptr<RecordingSink> dispatch(const std::string& name, const char* arguments_json) {
  auto arguments = shell::parse_call_arguments(name, arguments_json);
  EXPECT_TRUE(arguments.ok());
  auto recorded = std::make_shared<RecordingSink>();
  shell::CommandCall call{name, std::move(arguments).value(), nullptr, shell::Reply(recorded)};
  EXPECT_TRUE(dispatch_command(call)) << name;
  return recorded;
}

TEST(OpenDialogs, MoreDialogsThanWorkersDelayNoOtherCommand) {
  if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  // Two more dialogs than workers: if each open dialog held a worker, no worker would be left for
  // a later command.
  const std::size_t dialogs = shell::worker_count() + 2;
  std::vector<std::shared_ptr<RecordingSink>> waiting;
  for (std::size_t i = 0; i < dialogs; ++i) {
    // Even indexes open save dialogs and odd ones folder dialogs, so both kinds are covered.
    waiting.push_back(i % 2 == 0
                          ? dispatch("save_export_file", R"({"defaultFilename":"a.html","content":"<p/>"})")
                          : dispatch("pick_folder_text_files", "{}"));
  }
  // Pumps the main loop for up to 60 seconds until every dialog is on screen.
  ASSERT_TRUE(pump_until([&] { return open_choosers().size() == dialogs; }, std::chrono::seconds(60)))
      << open_choosers().size() << " of " << dialogs << " dialogs open";

  const auto version = dispatch("get_app_version", "{}");
  // This asynchronous command must be answered while every dialog is still open.
  ASSERT_TRUE(pump_until([&] { return version->count() > 0; }))
      << "an asynchronous command waited for the open dialogs";
  EXPECT_EQ(version->wait()->payload, "\"1.0.18\"");
  // No dialog call is answered before its dialog closes.
  for (const auto& call : waiting) EXPECT_EQ(call->count(), 0);

  // Cancelling each dialog must answer its call once, successfully, with null.
  for (GtkWidget* chooser : open_choosers()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(pump_until([&] {
    for (const auto& call : waiting) {
      if (call->count() == 0) return false;
    }
    return true;
  }));
  for (const auto& call : waiting) {
    EXPECT_EQ(call->count(), 1);
    EXPECT_TRUE(call->wait()->ok);
    EXPECT_EQ(call->wait()->payload, "null");
  }
  EXPECT_TRUE(open_choosers().empty());
}

}  // namespace
}  // namespace quarn::host
