// Calls that wait on the outside world hold no worker for long, from a real
// page: update checks against a server that never answers wait on a lane of
// their own within their limits, reads of FIFOs are refused at once, and the
// program's own commands meanwhile answer as ever.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/src/main/dispatch_command.h"
#include "os/base_folder.h"
#include "shell/ipc/async_runtime.h"
#include "shell/plugins/fs/fs_plugin.h"
#include "shell/plugins/updater/updater_plugin.h"
#include "tests/plugins/plugin_window.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/https_test_server.h"
#include "tests/support/minisign_keys.h"

namespace quarn::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// At least as many as there are workers, which a blocking wait would all hold.
const int kStalled = static_cast<int>(std::max<std::size_t>(16, shell::worker_count()));

// Accepts connections into its backlog and never says a word: a TLS handshake waits forever.
class SilentListener {
 public:
  // Opens a TCP socket and binds it to loopback with a zeroed address, so port 0 lets the kernel
  // pick a free port. Listening with a backlog of 16 lets clients finish connecting while nothing
  // ever accepts or answers. Any failed step throws.
  SilentListener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // getsockname writes the bound address, including the chosen port, back into `address`, with
    // `length` passed in and out.
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // Kept in host byte order so `url` can print it directly.
    port_ = ntohs(address.sin_port);
  }
  // Closing the socket drops every connection still waiting in the backlog.
  ~SilentListener() { ::close(socket_); }
  // The scheme is https, so a client connects at the TCP level and then waits for a TLS handshake
  // that never comes.
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int socket_;
  std::uint16_t port_ = 0;
};

// The certificates are shared by the whole suite. `server_` is built from `*certificates_` as each
// fixture is constructed, so SetUpTestSuite must already have run.
class LongWaits : public ::testing::Test {
 protected:
  // Runs once, before any fixture exists, so the dereference in the `server_` initializer finds a
  // live object.
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() { delete certificates_; }

  // `mine_` sits in the AppData base folder for the identifier, or in the fixture tree if that
  // folder does not resolve. The pid suffix keeps concurrent runs apart.
  LongWaits() : keys_(tree_.root(), "update") {
    auto data = os::BaseFolderResolver("com.quarn.app").resolve(os::BaseFolder::AppData);
    mine_ = (data ? *data : tree_.root()) + "/long-waits-" + std::to_string(::getpid());
    // The FIFOs go in this folder. The test expects reads here to reach the "it is not a file"
    // refusal rather than any other error.
    fs::create_directories(mine_);
    // Never answers: the checks wait out their time limit.
    server_.route("/latest.json", {.body = "{}", .delay = std::chrono::minutes(5)});
  }
  // The window goes first, so the page and its pending calls are gone before the FIFOs are
  // released and the folder is removed.
  ~LongWaits() override {
    window_.reset();
    // Readers still blocked on a FIFO (where opening waited) are let go.
    for (const auto& fifo : fifos_) {
      // A nonblocking write-only open succeeds only while some reader has the FIFO open. That open
      // completes a reader's blocked open, and closing it gives the reader end-of-file. When there
      // is no reader, the open fails and nothing is done.
      const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    // Runs only after the readers have been released.
    fs::remove_all(mine_);
  }

  // Builds one window with the fs and updater plug-ins. The single endpoint and the test public
  // key go in as the updater's settings. Calls that name no plug-in go to host::dispatch_command,
  // so `get_app_version` is answered by the program's own dispatcher.
  void open(const std::string& endpoint) {
    json settings = {{"endpoints", {endpoint}}, {"pubkey", keys_.public_key_base64()}};
    shell::plugins::UpdaterEnvironment environment;
    environment.download_folder = tree_.path("updates");
    environment.trusted_ca_file = certificates_->ca_file();
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(shell::plugins::make_fs_plugin());
    plugins.push_back(shell::plugins::make_updater_plugin(std::move(environment)));
    // test_context takes an ordered_json, so the settings are converted by a dump and a reparse.
    // test_context copies the entry, so this local may go out of scope.
    const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(settings.dump());
    window_ = std::make_unique<PluginWindow>(std::move(plugins), PluginWindow::test_context(&entry),
                                             [](shell::CommandCall& call) { return host::dispatch_command(call); });
    ASSERT_TRUE(window_->load());
  }

  static TestCertificates* certificates_;
  FixtureTree tree_;
  MinisignKeys keys_;
  // Depends on `certificates_` having been set by SetUpTestSuite.
  HttpsTestServer server_{*certificates_};
  std::string mine_;
  // Records every FIFO that was made, so the destructor can release any reader still blocked on
  // one.
  std::vector<std::string> fifos_;
  std::unique_ptr<PluginWindow> window_;
};

TestCertificates* LongWaits::certificates_ = nullptr;

// Starts `kStalled` update checks against a server that delays five minutes, plus `kStalled` FIFO
// reads, all without awaiting them. It then requires the program's own version call to answer
// while every check is still pending.
TEST_F(LongWaits, TheProgramAnswersWhileChecksStallAndFifoReadsAreRefused) {
  open(server_.url("/latest.json"));
  json paths = json::array();
  // One FIFO per stalled read. A FIFO reader would otherwise block on open until a writer appears.
  for (int i = 0; i < kStalled; ++i) {
    fifos_.push_back(mine_ + "/pipe-" + std::to_string(i));
    ASSERT_EQ(::mkfifo(fifos_.back().c_str(), 0644), 0);
    paths.push_back(fifos_.back());
  }
  // The script awaits only `get_app_version`. `checksPending` is sampled as soon as it answers, so
  // it counts the checks not yet settled at that moment. The script then polls every 10 ms until
  // every read has settled, with a 30-second overall limit.
  const json seen = window_->run("const stalled = " + std::to_string(kStalled) + ", paths = " + paths.dump() + ";" + R"(
    const invoke = window.__quarn.invoke;
    const settled = (list) => [(v) => list.push({ value: v }), (e) => list.push({ error: String(e) })];
    window.checks = [];
    const reads = [];
    for (let i = 0; i < stalled; i++) invoke('plugin:updater|check', { timeout: 5000 }).then(...settled(window.checks));
    for (const path of paths) invoke('plugin:fs|read_text_file', { path }).then(...settled(reads));
    const version = await invoke('get_app_version');
    const checksPending = stalled - window.checks.length;
    while (reads.length < stalled) await new Promise((r) => setTimeout(r, 10));
    return { version, checksPending, reads };)",
                                 30);
  ASSERT_TRUE(seen.contains("version")) << seen;
  // The version comes from test_context's configuration.
  EXPECT_EQ(seen["version"], "1.0.18");
  // No check may have settled yet: each one is given 5000 ms and the server delays far longer.
  EXPECT_EQ(seen["checksPending"], kStalled);
  ASSERT_EQ(seen["reads"].size(), static_cast<std::size_t>(kStalled));
  for (const json& read : seen["reads"]) {
    // A read that succeeded has no "error" key, so it yields "" and fails the `starts_with` test.
    const std::string error = read.value("error", "");
    EXPECT_TRUE(error.starts_with("cannot read " + mine_ + "/pipe-") && error.ends_with(": it is not a file"))
        << read;
  }

  // Each check still ends within its own limit, those that waited their turn too.
  const json checks = window_->run("const stalled = " + std::to_string(kStalled) + ";" + R"(
    while (window.checks.length < stalled) await new Promise((r) => setTimeout(r, 50));
    return window.checks;)",
                                   60);
  // A failed script comes back as a {"threw": ...} object rather than an array.
  ASSERT_TRUE(checks.is_array()) << checks;
  for (const json& check : checks) {
    // `rfind` with position 0 is a prefix test. What follows "waiting for " is not pinned.
    EXPECT_EQ(check.value("error", "").rfind("update check failed: timed out after 5000 ms waiting for ", 0), 0u)
        << check;
  }
}

// The requested limit is the largest 32-bit unsigned value, yet the expected error still reports a
// 5000 ms connect limit.
TEST_F(LongWaits, ACheckGivesUpConnectingAfterFiveSecondsWhateverTimeItIsGiven) {
  // Must outlive the call so the connection sits in the backlog rather than being refused.
  const SilentListener silent;
  open(silent.url("/latest.json"));
  const json answer = window_->run(R"(
    return await window.__quarn.invoke('plugin:updater|check', { timeout: 4294967295 })
        .then((v) => ({ value: v }), (e) => ({ error: String(e) }));)",
                                   30);
  // The expected message names the full URL and 5000 ms, whatever timeout was passed.
  EXPECT_EQ(answer, (json{{"error", "update check failed: timed out connecting to " + silent.url("/latest.json") +
                                        " after 5000 ms"}}));
}

}  // namespace
}  // namespace quarn::testing
