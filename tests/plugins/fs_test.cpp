// The "fs" plug-in from a real page through the real bridge and the program's
// permission sets: the scope decides every path, the ten commands do their
// work or say why not with the path and the system's text, and file handles
// live until closed or until their window closes.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/base_folder.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/resources/memory_budget.h"
#include "tests/plugins/plugin_window.h"
#include "tests/support/minisign_keys.h"

namespace quarn::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Resolves a base folder for the app identifier the program uses; a folder that cannot be resolved
// gives an empty string instead of failing the test.
std::string folder_of(os::BaseFolder folder) {
  auto resolved = os::BaseFolderResolver("com.quarn.app").resolve(folder);
  return resolved ? *resolved : std::string();
}

// Open descriptors of this process that lead to `path`.
int descriptors_on(const std::string& path) {
  // Each entry of /proc/self/fd is a link naming what the descriptor refers to. A failed
  // read_symlink yields an empty path, which never matches, so a descriptor that closes during the
  // scan is simply not counted.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == path) ++count;
  }
  return count;
}

// Each test gets a new window with only the fs plug-in, and a folder of its own under the data
// folder named after the process id. The destructor body runs before the members are destroyed, so
// the folder is removed while window_ and its handles still exist.
class FsInWindow : public ::testing::Test {
 protected:
  FsInWindow() {
    app_data_ = folder_of(os::BaseFolder::AppData);
    documents_ = folder_of(os::BaseFolder::Document);
    // Other tests use the data folder at the same time: each works in a folder of its own.
    mine_ = "fs-test-" + std::to_string(::getpid());
    mine_path_ = app_data_ + "/" + mine_;
    fs::create_directories(mine_path_);
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(shell::plugins::make_fs_plugin());
    window_ = std::make_unique<PluginWindow>(std::move(plugins));
    // EXPECT rather than ASSERT: a failed load is recorded, and construction and the test body
    // still go on.
    EXPECT_TRUE(window_->load());
  }
  ~FsInWindow() override { fs::remove_all(mine_path_); }

  // One fs command from the page: its value, or {"error": text}.
  json call(const std::string& command, const std::string& arguments) {
    // The arguments are pasted in as script source, not JSON, so callers may pass object literals
    // or an expression that builds bytes. Undefined becomes null, so commands that return nothing
    // compare equal to nullptr. A rejection becomes {error: text}, so it compares with failure().
    return window_->run("return await window.__quarn.invoke('plugin:fs|" + command + "', " + arguments +
                        ").then(v => v === undefined ? null : v, e => ({ error: String(e) }));");
  }
  static json failure(const std::string& text) { return {{"error", text}}; }
  // A JSON string literal is also a JavaScript string literal, so paths with backslashes, quotes
  // or a NUL reach the page unchanged.
  static std::string quoted(const std::string& text) { return json(text).dump(); }

  std::string app_data_;
  std::string documents_;
  std::string mine_;       // relative to the data folder
  std::string mine_path_;  // absolute
  std::unique_ptr<PluginWindow> window_;
};

// Every path goes through exists, which answers false for an allowed path that is absent, and a
// refusal for one outside the scope. Scope and existence can therefore be told apart, and each
// refusal must name the path exactly as the page gave it.
TEST_F(FsInWindow, TheScopeDecidesEveryPath) {
  const int app_data = static_cast<int>(os::BaseFolder::AppData);
  const int document = static_cast<int>(os::BaseFolder::Document);
  const int home = static_cast<int>(os::BaseFolder::Home);
  struct Case {
    std::string arguments;
    bool allowed;
    std::string shown;  // the path the refusal names
  };
  // The allowed rows show that "." and ".." are resolved before the check. The refused rows cover
  // climbing out with "..", a base folder outside the scope, a relative path with no base folder,
  // and a sibling folder whose name merely starts with the data folder's name.
  const Case cases[] = {
      {"{path: " + quoted(app_data_ + "/notes.txt") + "}", true, ""},
      {"{path: " + quoted(app_data_ + "//imports/./a/../notes.txt") + "}", true, ""},
      {"{path: 'imports/notes.txt', options: {baseFolder: " + std::to_string(app_data) + "}}", true, ""},
      {"{path: 'report.txt', options: {baseFolder: " + std::to_string(document) + "}}", true, ""},
      {"{path: " + quoted(app_data_ + "/../escape.txt") + "}", false, app_data_ + "/../escape.txt"},
      {"{path: '../../escape.txt', options: {baseFolder: " + std::to_string(app_data) + "}}", false,
       "../../escape.txt"},
      {"{path: '.bashrc', options: {baseFolder: " + std::to_string(home) + "}}", false, ".bashrc"},
      {"{path: '/etc/passwd'}", false, "/etc/passwd"},
      {"{path: 'notes.txt'}", false, "notes.txt"},
      {"{path: " + quoted(app_data_ + ".evil/x") + "}", false, app_data_ + ".evil/x"},
      {"{path: 'C:\\\\Users\\\\x.txt'}", false, "C:\\Users\\x.txt"},
      // A NUL would end the path the system sees; the page sees it replaced.
      {"{path: " + quoted(app_data_ + std::string("/a\0b", 4)) + "}", false, app_data_ + "/a\uFFFDb"},
  };
  for (const Case& c : cases) {
    const json answer = call("exists", c.arguments);
    if (c.allowed) {
      EXPECT_EQ(answer, false) << c.arguments;
    } else {
      EXPECT_EQ(answer, failure("forbidden path: " + c.shown)) << c.arguments;
    }
  }
  // A base folder number that names no folder is rejected while the arguments are parsed, with the
  // parse error's text rather than a scope refusal.
  EXPECT_EQ(call("exists", "{path: 'x', options: {baseFolder: 99}}"),
            failure("invalid args `options` for command `exists`: `baseFolder`: integer `99` is not the number of a "
                    "base folder"));
}

TEST_F(FsInWindow, FilesAndFoldersFromThePage) {
  // Arguments with a path under the data folder, more options and more keys.
  const auto at = [this](const std::string& path, const std::string& options = "", const std::string& more = "") {
    // Builds a path relative to the data folder through baseFolder. options goes inside the
    // options object, and more becomes sibling keys such as data.
    return "{path: '" + mine_ + "/" + path + "', options: {baseFolder: " + std::to_string(static_cast<int>(os::BaseFolder::AppData)) +
           (options.empty() ? "" : ", " + options) + "}" + (more.empty() ? "" : ", " + more) + "}";
  };
  // Without recursive the missing parents make mkdir fail with the system's text. With it, making
  // a folder that already exists succeeds, as the second call shows.
  EXPECT_EQ(call("mkdir", at("imports/2026/originals")),
            failure("cannot create the folder " + mine_path_ +
                    "/imports/2026/originals: No such file or directory (os error 2)"));
  EXPECT_EQ(call("mkdir", at("imports/2026/originals", "recursive: true")), nullptr);
  EXPECT_EQ(call("mkdir", at("imports/2026/originals", "recursive: true")), nullptr);
  EXPECT_TRUE(fs::is_directory(mine_path_ + "/imports/2026/originals"));

  EXPECT_EQ(call("write_text_file", at("imports/a.txt", "", "data: '第一章\\n'")), nullptr);
  // The append adds to the first write's content rather than replacing it, giving the two pieces
  // in order when read back.
  EXPECT_EQ(call("write_text_file", at("imports/a.txt", "append: true", "data: 'more'")),
            nullptr);
  EXPECT_EQ(call("read_text_file", at("imports/a.txt")), "第一章\nmore");
  // createNew refuses an existing file, and create: false refuses a missing one; both report the
  // system's error.
  EXPECT_EQ(call("write_text_file", at("imports/a.txt", "createNew: true", "data: 'x'")),
            failure("cannot open " + mine_path_ + "/imports/a.txt: File exists (os error 17)"));
  EXPECT_EQ(call("write_text_file", at("imports/none.txt", "create: false", "data: 'x'")),
            failure("cannot open " + mine_path_ + "/imports/none.txt: No such file or directory (os error 2)"));

  // Bytes as a JSON list, and as a bytes payload: JSON arguments, a line feed, the bytes.
  EXPECT_EQ(call("write_file", at("imports/b.bin", "", "data: [0, 255, 10, 13]")), nullptr);
  // The payload's first line is the JSON arguments. baseFolder 3 is written literally here and
  // must be the data folder's number, or the file would not land in mine_path_.
  EXPECT_EQ(call("write_file", R"((() => {
      const head = new TextEncoder().encode(JSON.stringify({path: ')" + mine_ + R"(/imports/c.bin', options: {baseFolder: 3}}) + '\n');
      const bytes = new Uint8Array(head.length + 3);
      bytes.set(head);
      bytes.set([0, 10, 200], head.length);
      return bytes;
    })())"),
            nullptr);
  // The exact bytes, including NUL and 0xFF, show that no text conversion happened on the way.
  EXPECT_EQ(read_whole_file(mine_path_ + "/imports/b.bin"), std::string("\0\xff\n\r", 4));
  EXPECT_EQ(read_whole_file(mine_path_ + "/imports/c.bin"), std::string("\0\n\xc8", 3));
  // 256 fails the byte type while arguments are parsed. Reading binary bytes as text is refused
  // rather than replaced, unlike the lossy path text.
  EXPECT_EQ(call("write_file", at("imports/d.bin", "", "data: [256]")),
            failure("invalid args `data` for command `write_file`: invalid value: integer `256`, expected u8"));
  EXPECT_EQ(call("read_text_file", at("imports/b.bin")),
            failure("cannot read " + mine_path_ + "/imports/b.bin as text: it is not valid UTF-8"));

  fs::create_directories(mine_path_ + "/outside");
  std::ofstream(mine_path_ + "/outside/keep.txt") << "keep";
  // A link inside imports to a folder outside it, used to show the listing and the recursive
  // removal do not follow links.
  fs::create_symlink(mine_path_ + "/outside", mine_path_ + "/imports/link");
  json listing = call("read_dir", at("imports"));
  ASSERT_TRUE(listing.is_array()) << listing;
  // read_dir promises no order, so the listing is sorted by name before the comparison.
  std::sort(listing.begin(), listing.end(), [](const json& a, const json& b) { return a["name"] < b["name"]; });
  const auto entry = [](const char* name, bool dir, bool file, bool link) {
    return json{{"name", name}, {"isDirectory", dir}, {"isFile", file}, {"isSymlink", link}};
  };
  // The link reports only isSymlink, not the directory it leads to.
  EXPECT_EQ(listing, json::array({entry("2026", true, false, false), entry("a.txt", false, true, false),
                                  entry("b.bin", false, true, false), entry("c.bin", false, true, false),
                                  entry("link", false, false, true)}));

  EXPECT_EQ(call("exists", at("imports/a.txt")), true);
  // Non-recursive removal of a non-empty folder fails with the system's text.
  EXPECT_EQ(call("remove", at("imports")),
            failure("cannot remove " + mine_path_ + "/imports: Directory not empty (os error 39)"));
  // A link goes, never what it leads to.
  EXPECT_EQ(call("remove", at("imports", "recursive: true")), nullptr);
  EXPECT_FALSE(fs::exists(mine_path_ + "/imports"));
  EXPECT_EQ(read_whole_file(mine_path_ + "/outside/keep.txt"), "keep");
  // After removal, both reading and removing report the system's "no such file" error with the
  // full path.
  EXPECT_EQ(call("read_text_file", at("imports/a.txt")),
            failure("cannot read " + mine_path_ + "/imports/a.txt: No such file or directory (os error 2)"));
  EXPECT_EQ(call("remove", at("imports")),
            failure("cannot remove " + mine_path_ + "/imports: No such file or directory (os error 2)"));
}

TEST_F(FsInWindow, FileHandlesLiveUntilClosedOrTheirWindowCloses) {
  const std::string file = mine_path_ + "/log.txt";
  // create answers with a numeric resource id for the new file. The writes below use it and answer
  // with the number of bytes written.
  const json created = call("create", "{path: " + quoted(file) + "}");
  ASSERT_TRUE(created.is_number_unsigned()) << created;
  const std::string rid = std::to_string(created.get<unsigned>());
  EXPECT_EQ(call("write", "{rid: " + rid + ", data: [104, 105]}"), 2);
  EXPECT_EQ(call("write", R"((() => {
      const head = new TextEncoder().encode(JSON.stringify({rid: )" + rid + R"(}) + '\n');
      const bytes = new Uint8Array(head.length + 4);
      bytes.set(head);
      bytes.set([33, 33, 33, 10], head.length);
      return bytes;
    })())"),
            4);
  EXPECT_EQ(read_whole_file(file), "hi!!!\n");
  // The handle is closed through the resources plug-in. Afterwards no descriptor of this process
  // leads to the file, and the id is unknown to fs commands in this window.
  EXPECT_EQ(window_->run("return await window.__quarn.invoke('plugin:resources|close', {rid: " + rid + "});"), nullptr);
  EXPECT_EQ(descriptors_on(file), 0);
  EXPECT_EQ(call("write", "{rid: " + rid + ", data: [1]}"),
            failure("resource id " + rid + " is not open in this window"));

  const auto opened = [&](const std::string& options) { return call("open", "{path: " + quoted(file) + ", options: " + options + "}"); };
  const json appending = opened("{append: true}");
  ASSERT_TRUE(appending.is_number_unsigned()) << appending;
  EXPECT_EQ(call("write", "{rid: " + appending.dump() + ", data: [122]}"), 1);
  EXPECT_EQ(read_whole_file(file), "hi!!!\nz");
  // Empty options open for reading only, so the write reaches the system and fails with its
  // bad-descriptor error.
  const json reading = opened("{}");
  ASSERT_TRUE(reading.is_number_unsigned()) << reading;
  EXPECT_EQ(call("write", "{rid: " + reading.dump() + ", data: [1]}"),
            failure("cannot write " + file + ": Bad file descriptor (os error 9)"));
  EXPECT_EQ(opened("{write: true, createNew: true}"), failure("cannot open " + file + ": File exists (os error 17)"));
  // truncate without write or append is refused by the plug-in before any open, with its own text.
  EXPECT_EQ(opened("{read: true, truncate: true}"),
            failure("cannot open " + file + ": truncate and create need write or append"));
  // A mistyped option fails during argument parsing, naming the key and the expected type.
  EXPECT_EQ(opened("{write: 'yes'}"),
            failure("invalid args `options` for command `open`: `write`: invalid type: string \"yes\", expected a "
                    "boolean"));
  EXPECT_EQ(call("open", "{path: '/etc/passwd', options: {read: true}}"), failure("forbidden path: /etc/passwd"));

  // Two handles still open: the window's end releases them.
  EXPECT_EQ(descriptors_on(file), 2);
  window_->view().close_window();
  EXPECT_EQ(descriptors_on(file), 0);
}

// The resource folder is in the read scope but never written. Every change, whether direct,
// through "..", through a base folder, or through links from the writable data folder, is refused
// with the path as given.
TEST_F(FsInWindow, TheProgramsOwnFolderCanBeReadButNeverChanged) {
  // The scope allows "$RESOURCE/**", the test program's folder here; a folder of this test's own in it.
  const std::string resource = folder_of(os::BaseFolder::Resource);
  const std::string own = "fs-test-" + std::to_string(::getpid());
  const std::string kept = resource + "/" + own;
  // Removes the folder even when an ASSERT ends the test early.
  struct Cleanup {
    std::string folder;
    ~Cleanup() { fs::remove_all(folder); }
  } cleanup{kept};
  fs::create_directories(kept + "/docs");
  std::ofstream(kept + "/tool") << "#!/bin/sh\necho ours\n";
  ::chmod((kept + "/tool").c_str(), 0755);
  std::ofstream(kept + "/docs/help.md") << "# 帮助";
  // Links from the data folder, which may be written, to files in the resource folder; refusing
  // them means the check follows the link to where it leads.
  fs::create_symlink(kept + "/tool", mine_path_ + "/to-tool");
  fs::create_symlink(kept + "/docs", mine_path_ + "/to-docs");
  const int in_resource = static_cast<int>(os::BaseFolder::Resource);
  const std::string relative = "{baseFolder: " + std::to_string(in_resource) + "}";

  struct Case {
    const char* command;
    std::string path;  // as the page gives it
    std::string options;
    std::string more;
  };
  const Case cases[] = {
      {"write_text_file", kept + "/tool", "{}", ", data: 'echo theirs'"},
      {"write_text_file", own + "/tool", relative, ", data: 'echo theirs'"},
      {"write_text_file", kept + "/tool", "{append: true}", ", data: 'echo theirs'"},
      {"write_file", kept + "/docs/../tool", "{}", ", data: [1, 2]"},
      {"write_text_file", kept + "/new-tool", "{createNew: true}", ", data: 'x'"},
      {"create", kept + "/docs/new.md", "{}", ""},
      {"open", kept + "/tool", "{write: true}", ""},
      {"open", kept + "/tool", "{append: true}", ""},
      {"open", kept + "/tool", "{read: true, write: true, truncate: true}", ""},
      {"open", kept + "/made.md", "{write: true, create: true}", ""},
      {"mkdir", kept + "/docs/more", "{recursive: true}", ""},
      {"remove", kept + "/docs/help.md", "{}", ""},
      {"remove", kept, "{recursive: true}", ""},
      {"remove", own, relative, ""},
      // Through links from the data folder, which the scope allows to write.
      {"write_text_file", mine_path_ + "/to-tool", "{}", ", data: 'echo theirs'"},
      {"write_text_file", mine_path_ + "/to-docs/help.md", "{}", ", data: 'x'"},
      {"remove", mine_path_ + "/to-docs/help.md", "{}", ""},
      {"mkdir", mine_path_ + "/to-docs/more", "{}", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, "{path: " + quoted(c.path) + ", options: " + c.options + c.more + "}"),
              failure("forbidden path: " + c.path))
        << c.command << " " << c.path << " " << c.options;
  }
  // The content and the permission bits are both unchanged, so no write, truncation or mode change
  // got through.
  EXPECT_EQ(read_whole_file(kept + "/tool"), "#!/bin/sh\necho ours\n");
  struct stat facts {};
  ASSERT_EQ(::stat((kept + "/tool").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0755u);
  EXPECT_EQ(read_whole_file(kept + "/docs/help.md"), "# 帮助");
  // None of the refused commands left a file or folder behind.
  for (const char* made : {"/new-tool", "/docs/new.md", "/made.md", "/docs/more"}) {
    EXPECT_FALSE(fs::exists(kept + made)) << made;
  }

  // Reading there goes on as before, and a link beside it may go: what it leads to stays.
  EXPECT_EQ(call("read_text_file", "{path: " + quoted(own + "/docs/help.md") + ", options: " + relative + "}"),
            "# 帮助");
  // Reading, listing and opening for reading still succeed in the resource folder.
  EXPECT_EQ(call("exists", "{path: " + quoted(kept + "/tool") + "}"), true);
  EXPECT_TRUE(call("read_dir", "{path: " + quoted(kept) + "}").is_array());
  EXPECT_TRUE(call("open", "{path: " + quoted(kept + "/tool") + ", options: {read: true}}").is_number_unsigned());
  // Removing the link itself is allowed, since the link lives in the data folder; what it leads to
  // stays untouched.
  EXPECT_EQ(call("remove", "{path: " + quoted(mine_path_ + "/to-tool") + "}"), nullptr);
  EXPECT_FALSE(fs::is_symlink(mine_path_ + "/to-tool"));
  EXPECT_EQ(read_whole_file(kept + "/tool"), "#!/bin/sh\necho ours\n");
}

// The file named by APPIMAGE is kept from every change, even inside the writable data folder. So
// is any folder that contains it, and so is a link leading to it.
TEST_F(FsInWindow, TheProgramsOwnFileIsKeptWhereverItLies) {
  // Run from an AppImage in the data folder, which the scope allows to write.
  const std::string image = mine_path_ + "/Quarn.AppImage";
  std::ofstream(image) << "AI";
  ::chmod(image.c_str(), 0755);
  fs::create_symlink(image, mine_path_ + "/to-image");
  ASSERT_EQ(::setenv("APPIMAGE", image.c_str(), 1), 0);
  struct Unset {
    ~Unset() { ::unsetenv("APPIMAGE"); }
  } unset;
  // The window and its plug-in are made again after the variable is set; the first window was made
  // before it.
  window_.reset();
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  plugins.push_back(shell::plugins::make_fs_plugin());
  window_ = std::make_unique<PluginWindow>(std::move(plugins));
  ASSERT_TRUE(window_->load());

  struct Case {
    const char* command;
    std::string path;
    std::string more;
  };
  // Removing mine_path_ recursively would delete the image inside it, so that too is refused.
  const Case cases[] = {
      {"write_text_file", image, ", data: 'theirs'"},
      {"write_file", mine_path_ + "/to-image", ", data: [1]"},
      {"open", image, ", options: {append: true}"},
      {"remove", image, ""},
      {"remove", mine_path_, ", options: {recursive: true}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, "{path: " + quoted(c.path) + c.more + "}"), failure("forbidden path: " + c.path))
        << c.command << " " << c.path;
  }
  // Reading the image stays allowed, and its content is unchanged.
  EXPECT_EQ(read_whole_file(image), "AI");
  EXPECT_EQ(call("read_text_file", "{path: " + quoted(image) + "}"), "AI");
}

// A FIFO and a device are refused with "it is not a file" by both the read and the open paths. The
// FIFO case also shows that no blocking open is attempted. A directory instead reaches the system
// and fails with its error.
TEST_F(FsInWindow, OnlyRegularFilesAreOpenedAndOpeningNeverWaits) {
  // A FIFO with no writer would hold a blocking open forever; a device has no content to keep.
  const std::string fifo = mine_path_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string device = mine_path_ + "/null";
  // The device is reached through a link in the data folder, so the type check applies to the
  // target the link leads to.
  fs::create_symlink("/dev/null", device);
  struct Case {
    const char* command;
    std::string path;
    std::string more;
    std::string error;
  };
  const Case cases[] = {
      {"read_text_file", fifo, "", "cannot read " + fifo + ": it is not a file"},
      {"read_text_file", device, "", "cannot read " + device + ": it is not a file"},
      {"open", fifo, ", options: {read: true}", "cannot open " + fifo + ": it is not a file"},
      {"open", fifo, ", options: {write: true}", "cannot open " + fifo + ": it is not a file"},
      {"write_text_file", fifo, ", data: 'x'", "cannot open " + fifo + ": it is not a file"},
      {"write_file", device, ", data: [1]", "cannot open " + device + ": it is not a file"},
      {"read_text_file", mine_path_, "", "cannot read " + mine_path_ + ": Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.command, "{path: " + quoted(c.path) + c.more + "}"), failure(c.error)) << c.command << " " << c.path;
  }
}

// A page cannot make the host hold more text than the memory budget allows:
// a file too large for it is refused before it is read, reads in parallel
// beyond it are refused while the others succeed, and all of it is given back.
TEST_F(FsInWindow, TextReadsStayWithinTheMemoryBudget) {
  // With a 24 MiB limit, one 30 MiB text can never fit. Twelve parallel 6 MiB reads need 72 MiB,
  // so at most four can hold memory at once and some must be refused.
  constexpr std::uint64_t kMiB = 1 << 20;
  shell::MemoryBudget& budget = shell::page_memory_budget();
  budget.set_limit(24 * kMiB);
  const std::string text(6 * kMiB, 'a');
  std::ofstream(mine_path_ + "/six.txt") << text;
  std::ofstream(mine_path_ + "/thirty.txt") << std::string(30 * kMiB, 'b');

  // The refusal comes before reading, with the size needed and the free amount in MiB.
  EXPECT_EQ(call("read_text_file", "{path: " + quoted(mine_path_ + "/thirty.txt") + "}"),
            failure("not enough memory for the text of " + mine_path_ +
                    "/thirty.txt: it needs 30 MiB, and 24 MiB of the 24 MiB the host keeps for pages' data are free"));

  // allSettled keeps refusals from aborting the batch; each outcome is the read's length or the
  // error's text.
  const json outcomes = window_->run(R"(
    const reads = [];
    for (let i = 0; i < 12; ++i) reads.push(window.__quarn.invoke('plugin:fs|read_text_file', {path: )" +
                                     quoted(mine_path_ + "/six.txt") + R"(}));
    return (await Promise.allSettled(reads)).map(r => r.status === 'fulfilled' ? r.value.length : String(r.reason));)");
  ASSERT_TRUE(outcomes.is_array()) << outcomes;
  int read = 0, refused = 0;
  for (const json& outcome : outcomes) {
    // The text is ASCII, so the JavaScript length equals the byte count.
    if (outcome == text.size()) {
      ++read;
    } else {
      ++refused;
      EXPECT_EQ(outcome.get<std::string>().rfind("not enough memory for ", 0), 0u) << outcome;
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
  // Waits until every reservation has been given back, then one read must succeed again.
  EXPECT_TRUE(window_->view().spin_until([&] { return budget.in_use() == 0; }, 10)) << budget.in_use();
  EXPECT_EQ(call("read_text_file", "{path: " + quoted(mine_path_ + "/six.txt") + "}"), text);
}

// Each open file is a descriptor: a window holds at most its cap of them, and
// none is opened while only the reserve the toolkit and web engine need is left.
TEST_F(FsInWindow, FileHandlesStopAtTheCapAndBeforeDescriptorsRunOut) {
  const std::string file = mine_path_ + "/shared.txt";
  std::ofstream(file) << "x";
  const std::string open = "{path: " + quoted(file) + "}";
  // The opens are awaited one by one, so the count grows exactly to the cap.
  const json handles = window_->run(R"(
    const rids = [];
    for (let i = 0; i < 256; ++i) rids.push(await window.__quarn.invoke('plugin:fs|open', )" + open + R"());
    return rids;)");
  ASSERT_TRUE(handles.is_array() && handles.size() == 256) << handles.dump().substr(0, 300);
  // The 257th open is refused, naming the count and the cap; closing one handle frees a slot.
  EXPECT_EQ(call("open", open),
            failure("this window holds 256 file handles, and may hold at most 256: close some first"));
  EXPECT_EQ(window_->run("return await window.__quarn.invoke('plugin:resources|close', {rid: " +
                         handles[0].dump() + "});"),
            nullptr);
  EXPECT_TRUE(call("open", open).is_number_unsigned());
  // Closing the window releases all 256 remaining handles.
  window_->view().close_window();
  EXPECT_EQ(descriptors_on(file), 0);

  window_ = std::make_unique<PluginWindow>([] {
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(shell::plugins::make_fs_plugin());
    return plugins;
  }());
  ASSERT_TRUE(window_->load());
  rlimit given{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &given), 0);
  rlimit scarce = given;
  // The limit leaves 64 descriptors free. For example, with 40 open the limit becomes 104. The
  // open is expected to be refused, so the reserve the plug-in keeps must exceed what is left.
  scarce.rlim_cur = static_cast<rlim_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {})) + 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &scarce), 0);
  const json answer = call("open", open);
  ::setrlimit(RLIMIT_NOFILE, &given);
  ASSERT_TRUE(answer.is_object()) << answer;
  EXPECT_EQ(answer["error"].get<std::string>().rfind("cannot open " + file + ": too few file descriptors are left: ", 0),
            0u)
      << answer;
  // The refused open left no descriptor behind, and once the limit is back the same open succeeds.
  EXPECT_EQ(descriptors_on(file), 0);
  EXPECT_TRUE(call("open", open).is_number_unsigned());
}

}  // namespace
}  // namespace quarn::testing
