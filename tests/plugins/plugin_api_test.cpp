// The page namespaces fs, process and shell over their plug-ins in a real page,
// called the way the UI calls them (the updater's is tested with its server).
#include <gtest/gtest.h>

#include <mutex>

#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugins/process/process_plugin.h"
#include "shell/plugins/shell/shell_plugin.h"
#include "tests/plugins/plugin_window.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Drives the fs, shell and process namespaces in the form the UI uses. The shell plug-in is given
// an opener that only records what it was asked to open, and process.exit is checked through the
// app's end request rather than by ending the test process.
TEST(PluginNamespaces, FsProcessAndShellFromThePage) {
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(shell::plugins::make_fs_plugin());
  plugins.push_back(shell::plugins::make_shell_plugin(
      [&](const std::string& address, const std::optional<std::string>& program) -> Status {
        // The opener appends under the mutex, and the test holds the same mutex when it reads the
        // list.
        std::lock_guard lock(mutex);
        opened.push_back(program.value_or("default") + " " + address);
        return ok_status();
      }));
  plugins.push_back(shell::plugins::make_process_plugin());
  // Uses the default test context and no handler for the program's own commands.
  PluginWindow window(std::move(plugins));
  ASSERT_TRUE(window.load());
  // Puts `window.api` into the page, which the script destructures.
  ASSERT_TRUE(window.install_api());

  // The pid keeps concurrent runs from sharing a folder.
  const std::string folder = "api-test-" + std::to_string(::getpid());
  // A write after close must throw an error naming a resource id. Reopening with append adds byte
  // 33, so c.txt reads "hello!". An absolute path outside the allowed folders is refused, and
  // process.exit(3) answers without ending the page, so the script still returns.
  const json out = window.run(R"(
    const { fs, process, shell } = api;
    const at = { baseFolder: 3 };
    const dir = ')" + folder + R"(';
    await fs.mkdir(dir + '/notes', { baseFolder: 3, recursive: true });
    await fs.writeTextFile(dir + '/notes/a.txt', '第一章', at);
    await fs.writeTextFile(dir + '/notes/a.txt', '。', { baseFolder: 3, append: true });
    await fs.writeFile(dir + '/notes/b.bin', new Uint8Array([0, 10, 255]), at);
    const file = await fs.create(dir + '/notes/c.txt', at);
    const written = await file.write(new TextEncoder().encode('hello'));
    await file.close();
    let closed = '';
    try { await file.write([1]); } catch (e) { closed = e; }
    const reopened = await fs.open(dir + '/notes/c.txt', { baseFolder: 3, append: true });
    await reopened.write([33]);
    await reopened.close();
    const names = (await fs.readDir(dir + '/notes', at)).map((e) => e.name).sort();
    const text = await fs.readTextFile(dir + '/notes/a.txt', at);
    const appended = await fs.readTextFile(dir + '/notes/c.txt', at);
    let forbidden = '';
    try { await fs.readTextFile('/etc/hostname'); } catch (e) { forbidden = e; }
    await fs.remove(dir, { baseFolder: 3, recursive: true });
    const gone = !(await fs.exists(dir, at));
    await shell.open('https://example.com/help');
    await shell.open('mailto:writer@example.com', 'firefox');
    await process.exit(3);
    return { written, closed: closed.startsWith('resource id '), names, text, appended, forbidden, gone,
             frozen: Object.isFrozen(fs) && Object.isFrozen(process) && Object.isFrozen(shell) };)");
  // "第一章" and "。" show that the append kept the multi-byte UTF-8 text intact.
  EXPECT_EQ(out, (json{{"written", 5}, {"closed", true}, {"names", {"a.txt", "b.bin", "c.txt"}}, {"text", "第一章。"},
                       {"appended", "hello!"}, {"forbidden", "forbidden path: /etc/hostname"}, {"gone", true},
                       {"frozen", true}}));
  std::lock_guard lock(mutex);
  EXPECT_EQ(opened, (std::vector<std::string>{"default https://example.com/help", "firefox mailto:writer@example.com"}));
  // The loop would end now; with none running, the request is what remains.
  ASSERT_TRUE(window.app().end_request());
  // The code from process.exit(3) is kept in the app's end request.
  EXPECT_EQ(window.app().end_request()->code, 3);
}

}  // namespace
}  // namespace quarn::testing
