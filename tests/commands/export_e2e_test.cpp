// Export, reveal and link from a page in a real WebKitGTK window, through the
// command bridge: the page gets the path, the nulls and the error texts.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "host/src/main/dispatch_command.h"
#include "os/save_dialog.h"
#include "tests/bridge/web_view_shell.h"
#include "tests/commands/fake_desktop.h"
#include "tests/commands/fake_file_manager.h"
#include "tests/support/fixture_tree.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Builds the FakeDesktop during static initialisation, so its XDG folders are already in the
// environment when GIO first looks for handlers.
const bool kDesktopReady = (FakeDesktop::instance(), true);

TEST(ExportInWindow, PageExportsRevealsAndOpensALink) {
  WebViewShell shell(shell::CommandRouter([](shell::CommandCall& call) { return host::dispatch_command(call); },
                                          [](std::string_view) -> shell::Plugin* { return nullptr; }, nullptr));
  shell.add_page("/index.html", "<!doctype html><html><body>export</body></html>");
  ASSERT_TRUE(shell.load("quarn://app/index.html"));

  FixtureTree tree;
  // A non-ASCII folder name checks that the path crosses the bridge unchanged and is escaped
  // correctly in the file URI.
  const std::string folder = tree.folder("导出");
  std::vector<std::string> suggested;
  os::testing::set_save_dialog_stand_in([&](const os::SaveDialogSettings& settings) {
    suggested.push_back(settings.suggested_name);
    return std::optional<std::string>(folder + "/项目");  // typed without an extension
  });
  FakeFileManager file_manager;
  // Removes any earlier browser log so the line count starts from zero.
  FakeDesktop::clear(FakeDesktop::instance().browser_log());

  // The content holds CRLF and non-ASCII text; the last call leaves out content, and `fail` turns
  // its rejection into the error text, or into ['resolved', v] if it resolves.
  const ScriptOutcome outcome = shell.run(R"(
    const q = window.__quarn;
    const fail = (p) => p.then((v) => ['resolved', v], (e) => e);
    const saved = await q.invoke('save_export_file', { defaultFilename: '项目_导出_20240131.html',
                                                       content: '<p>第一\r\n二</p>' });
    return {
      saved,
      shown: await q.invoke('show_in_folder', { path: saved }),
      opened: await q.invoke('open_url', { url: 'https://example.com/v.mp4?a=1&b=2' }),
      otherScheme: await q.invoke('open_url', { url: 'quarn-unhandled-scheme:x' }),
      noContent: await fail(q.invoke('save_export_file', { defaultFilename: 'x.html' })),
    };
  )");
  os::testing::set_save_dialog_stand_in(nullptr);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  const json out = json::parse(outcome.json);

  const std::string written = folder + "/项目.html";
  EXPECT_EQ(out["saved"], written);
  std::ifstream in(written, std::ios::binary);
  // Read in binary mode so the CRLF is compared byte for byte.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<p>第一\r\n二</p>");
  EXPECT_TRUE(out["shown"].is_null());
  EXPECT_TRUE(out["opened"].is_null());
  EXPECT_TRUE(out["otherScheme"].is_null()) << "any address goes to the browser";
  EXPECT_EQ(out["noContent"], "invalid args `content` for command `save_export_file`: command save_export_file missing required key content");
  // Only one name was suggested: the call without content failed on its arguments before any
  // dialog was shown.
  EXPECT_EQ(suggested, std::vector<std::string>{"项目_导出_20240131.html"}) << "an argument error shows no dialog";

  // The show_in_folder request reaches FakeFileManager over the session bus, and its handler only
  // runs while the main loop is pumped, which wait_for_calls does.
  const auto calls = file_manager.wait_for_calls(1);
  ASSERT_EQ(calls.size(), 1u);
  gchar* uri = g_filename_to_uri(written.c_str(), nullptr, nullptr);
  EXPECT_EQ(calls[0].uris, std::vector<std::string>{uri});
  g_free(uri);
  // Both addresses reach the fake browser, the unhandled scheme included, in the order they were
  // sent.
  EXPECT_EQ(FakeDesktop::wait_for_lines(FakeDesktop::instance().browser_log(), 2),
            (std::vector<std::string>{"https://example.com/v.mp4?a=1&b=2", "quarn-unhandled-scheme:x"}));
}

}  // namespace
}  // namespace quarn::testing
