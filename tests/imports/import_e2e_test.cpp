// The import commands from a page in a real WebKitGTK window, through the
// command bridge: the page receives the records and the error texts.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "host/src/main/dispatch_command.h"
#include "tests/bridge/web_view_shell.h"
#include "tests/support/fixture_tree.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Each test gets a WebKitGTK window whose commands go to host::dispatch_command. The plugin lookup
// returns null for every group, so only the host's own commands answer.
class ImportsInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = std::make_unique<WebViewShell>(shell::CommandRouter(
        [](shell::CommandCall& call) { return host::dispatch_command(call); },
        [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
    shell_->add_page("/index.html", "<!doctype html><html><body>imports</body></html>");
    ASSERT_TRUE(shell_->load("quarn://app/index.html"));
  }

  // Runs `body` as page script and parses the JSON it returns. On a script error it reports the
  // error and returns an empty json, so the test's comparisons fail instead of throwing.
  json run(const std::string& body) {
    const ScriptOutcome outcome = shell_->run(body);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    return outcome.ok ? json::parse(outcome.json) : json();
  }

  std::unique_ptr<WebViewShell> shell_;
};

// Builds a folder holding text files, an image, a subfolder and a file with a non-UTF-8 byte, then
// drives browse and import from page script.
TEST_F(ImportsInWindow, PageBrowsesAndImportsAFolder) {
  FixtureTree tree;
  tree.folder("小说");
  tree.file("小说/b.txt", "乙 \"quoted\"\n");
  tree.file("小说/A.md", "# A");
  tree.file("小说/photo.png", "png");
  tree.folder("小说/Sub");
  tree.file("小说/Sub/c.md", "bad \xff byte");
  const std::string folder = tree.path("小说");

  // `fail` turns a rejected promise into its error text, so rejections are compared as values.
  // Imported files are sorted in the page because the import order follows the listing.
  const json out = run(R"(
    const q = window.__quarn, folder = )" + json(folder).dump() + R"(;
    const fail = (p) => p.then(() => 'resolved', (e) => e);
    const view = await q.invoke('browse_import_directory', { path: folder });
    const imported = await q.invoke('import_folder_text_files_from_path', { path: folder });
    return {
      keys: Object.keys(view),
      files: view.files.map((f) => [f.name, f.is_text_like]),
      directories: view.directories.map((d) => d.path),
      imported: imported.files.sort((a, b) => a.relative_path < b.relative_path ? -1 : 1),
      root: imported.root_name,
      missing: await fail(q.invoke('browse_import_directory', { path: folder + '/nope' })),
      notFile: await fail(q.invoke('import_text_files_from_paths', { paths: [folder + '/A.md', folder] })),
      image: await fail(q.invoke('import_text_files_from_paths', { paths: [folder + '/photo.png'] })),
    };
  )");
  // The browse answer's keys, in exactly this order.
  EXPECT_EQ(out["keys"], json::parse(R"(["current_path","current_name","parent_path","shortcuts","roots",
                                          "directories","files"])"));
  // photo.png is listed but is not text-like, and A.md comes before b.txt by lower-cased order.
  EXPECT_EQ(out["files"], json::parse(R"([["A.md",true],["b.txt",true],["photo.png",false]])"));
  EXPECT_EQ(out["directories"], json::array({folder + "/Sub"}));
  EXPECT_EQ(out["root"], "小说");
  // The import skips photo.png, walks into Sub, and replaces the invalid byte in c.md with U+FFFD.
  EXPECT_EQ(out["imported"], json::parse(R"([
      {"relative_path":"A.md","name":"A.md","content":"# A"},
      {"relative_path":"Sub/c.md","name":"c.md","content":"bad \ufffd byte"},
      {"relative_path":"b.txt","name":"b.txt","content":"乙 \"quoted\"\n"}])"));
  EXPECT_EQ(out["missing"], "目录不存在");
  // A folder among the paths rejects the whole call, even though A.md came first.
  EXPECT_EQ(out["notFile"], "目标不是文件");
  EXPECT_EQ(out["image"], "仅支持导入文本文件");
}

// The command must not block the page: the page's interval timer has to keep ticking while the
// chooser is open.
TEST_F(ImportsInWindow, CancelledFolderPickerAnswersNullWhileTheWindowRuns) {
  // Cancels the chooser once it shows; the page keeps running meanwhile.
  g_timeout_add(
      50,
      [](gpointer) -> gboolean {
        // Looks through every toplevel window for a visible file chooser. Until one shows, the
        // source runs again every 50 ms; then it cancels the chooser once and removes itself.
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* chooser = nullptr;
        for (GList* item = windows; item != nullptr; item = item->next) {
          if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            chooser = GTK_WIDGET(item->data);
          }
        }
        g_list_free(windows);
        if (chooser == nullptr) return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  const json out = run(R"(
    let ticks = 0;
    const timer = setInterval(() => ticks++, 10);
    const picked = await window.__quarn.invoke('pick_folder_text_files');
    clearInterval(timer);
    return { picked, ticks };
  )");
  EXPECT_TRUE(out["picked"].is_null());
  // At least one tick shows the page's event loop kept running while the chooser waited.
  EXPECT_GT(out["ticks"].get<int>(), 0);
}

}  // namespace
}  // namespace quarn::testing
