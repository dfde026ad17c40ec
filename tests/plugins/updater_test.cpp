// The updater from a real page against a local HTTPS server with an authority
// made for the run, and packages signed with a key the test makes: newer
// releases only, bounded and refused fetches, verified downloads with their
// progress, and the stand-in program file replaced only by a verified package.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "shell/plugins/updater/updater_plugin.h"
#include "tests/plugins/plugin_window.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/https_test_server.h"
#include "tests/support/minisign_keys.h"

namespace quarn::testing {
namespace {

using nlohmann::json;

// Returns an empty list when the folder does not exist, since cache/updates may not be there until
// something is downloaded.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class UpdaterInWindow : public ::testing::Test {
 protected:
  // One certificate authority serves the whole suite. server_ is built from it in each fixture,
  // which relies on this running before any fixture is constructed.
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() { delete certificates_; }

  // tree_ is declared before both key sets, so tree_.root() already exists when they are made.
  UpdaterInWindow() : keys_(tree_.root(), "update"), other_keys_(tree_.root(), "other") {
    tree_.folder("app");
    tree_.folder("lists");
    program_ = tree_.file("app/quarn.AppImage", "old program");
    ::chmod(program_.c_str(), 0755);
    // The package is 1 MiB of 'n' followed by "new program", large enough for its download to
    // report progress in several messages.
    package_ = tree_.file("quarn-1.0.19.AppImage", std::string(1 << 20, 'n') + "new program");
    signature_ = keys_.sign(package_);
    server_.route("/quarn-1.0.19.AppImage", {.body_file = package_});
    publish("1.0.19");

    // The settings are dumped and parsed again into an ordered_json. entry_ is passed by address,
    // so it must outlive every window opened from it.
    json settings = {{"endpoints", {server_.url("/latest.json")}}, {"pubkey", keys_.public_key_base64()}};
    entry_ = nlohmann::ordered_json::parse(settings.dump());
    // Downloads go under cache/updates, which is not created here.
    environment_.download_folder = tree_.path("cache/updates");
    environment_.trusted_ca_file = certificates_->ca_file();
    environment_.install.program_file = program_;
    environment_.install.package_lists_folder = tree_.path("lists");
    open_window(PluginWindow::test_context(&entry_));
  }

  void open_window(shell::AppContext context) {
    // The old window, together with its plug-in, is gone before the new one is made.
    window_.reset();
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(shell::plugins::make_updater_plugin(environment_));
    window_ = std::make_unique<PluginWindow>(std::move(plugins), std::move(context));
    EXPECT_TRUE(window_->load());
  }

  // Serves a description of `version` whose package is at `package_path` with `signature`.
  void publish(const std::string& version, const std::string& package_path = "/quarn-1.0.19.AppImage",
               const std::string* signature = nullptr) {
    // Without a signature, the fixture's signature of the real package is served. The notes and
    // date come back in every check answer.
    const json description = {
        {"version", version},
        {"notes", "Faster saves"},
        {"date", "2026-12-01T08:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server_.url(package_path)}, {"signature", base64_of(signature ? *signature : signature_)}}}}}};
    server_.route("/latest.json", {.body = description.dump()});
  }

  // Runs one updater command from the page: its value, or {"error": text}.
  json call(const std::string& command, const std::string& arguments) {
    // Undefined becomes null, so "no update" and a resolved command without a value both compare
    // as JSON null. A rejection becomes {"error": text}.
    return window_->run("return await window.__quarn.invoke('plugin:updater|" + command + "', " + arguments +
                        ").then(v => v === undefined ? null : v, e => ({ error: String(e) }));");
  }


  static TestCertificates* certificates_;
  FixtureTree tree_;
  MinisignKeys keys_;
  MinisignKeys other_keys_;
  // Built from the suite's certificates, which SetUpTestSuite has already made.
  HttpsTestServer server_{*certificates_};
  std::string program_;
  std::string package_;
  std::string signature_;
  nlohmann::ordered_json entry_;
  shell::plugins::UpdaterEnvironment environment_;
  std::unique_ptr<PluginWindow> window_;
};

TestCertificates* UpdaterInWindow::certificates_ = nullptr;

// The current version is 1.0.18, as each answer's currentVersion shows.
TEST_F(UpdaterInWindow, CheckAnswersOnlyReleasesNewerThanThisVersion) {
  struct Case {
    const char* version;
    bool newer;
  };
  // Traced: 1.0.19-beta.1 is a pre-release of 1.0.19 and still above 1.0.18. 1.0.18-rc.1 comes
  // before 1.0.18. 1.0.18+build.7 differs only in build data, so it counts as equal and is not
  // newer.
  const Case cases[] = {{"1.0.19", true},  {"1.0.18", false},        {"1.0.17", false}, {"0.9.99", false},
                        {"2.0.0", true},   {"1.0.19-beta.1", true},  {"1.0.18-rc.1", false},
                        {"1.0.18+build.7", false}};
  for (const Case& c : cases) {
    publish(c.version);
    json answer = call("check", "{}");
    if (!c.newer) {
      EXPECT_EQ(answer, nullptr) << c.version;
      continue;
    }
    ASSERT_TRUE(answer.is_object()) << c.version << ": " << answer;
    // The rid differs from call to call, so only its type is checked before it is erased from the
    // comparison.
    EXPECT_TRUE(answer["rid"].is_number_unsigned()) << answer;
    answer.erase("rid");
    EXPECT_EQ(answer, (json{{"currentVersion", "1.0.18"}, {"version", c.version},
                            {"date", "2026-12-01T08:00:00Z"}, {"notes", "Faster saves"}}))
        << c.version;
  }
  // The caller's headers go with the request.
  publish("1.0.19");
  EXPECT_TRUE(call("check", "{headers: {'X-Quarn-Channel': 'beta'}, timeout: 5000}").is_object());
  // The raw text of the last request must carry the caller's header line.
  EXPECT_NE(server_.requests().back().find("\r\nX-Quarn-Channel: beta\r\n"), std::string::npos);
}

TEST_F(UpdaterInWindow, FailedChecksSayWhy) {
  const std::string endpoint = server_.url("/latest.json");
  struct Case {
    const char* what;
    Route route;
    std::string arguments;
    std::string error;
  };
  // "gigantic" sends 3 MiB against a 1048576-byte limit, once with a length header and once
  // without, so the limit also holds while the body is read. The redirect to plain http is refused
  // before port 9 is contacted. "slow" waits five seconds against a 300 ms timeout.
  const Case cases[] = {
      {"malformed", {.body = "{\"version\": \"1.0.19\", "}, "{}",
       "update check failed: invalid release description: not JSON"},
      {"not semantic", {.body = R"({"version": "latest", "platforms": {}})"}, "{}",
       "update check failed: invalid release description: version \"latest\" is not a semantic version"},
      {"missing", {.status = 404, .body = "no"}, "{}", "update check failed: " + endpoint + " answered 404 Test"},
      {"slow", {.body = "{}", .delay = std::chrono::seconds(5)}, "{timeout: 300}",
       "update check failed: timed out after 300 ms waiting for " + endpoint},
      {"to plain http", {.status = 302, .headers = {{"Location", "http://127.0.0.1:9/latest.json"}}}, "{}",
       "update check failed: refused: http://127.0.0.1:9/latest.json does not use https"},
      {"gigantic", {.body = std::string(3 << 20, ' ')}, "{}",
       "update check failed: the release description is larger than 1048576 bytes"},
      {"gigantic without length", {.body = std::string(3 << 20, ' '), .announce_length = false}, "{}",
       "update check failed: the release description is larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    server_.route("/latest.json", c.route);
    EXPECT_EQ(call("check", c.arguments), (json{{"error", c.error}})) << c.what;
  }
  // A timeout of zero is refused as outside the accepted range, before any request is made.
  EXPECT_EQ(call("check", "{timeout: 0}"),
            (json{{"error", "invalid args `timeout` for command `check`: expected a number of milliseconds from 1 to "
                            "4294967295"}}));
  EXPECT_EQ(call("check", "{headers: {'X-A': 5}}"),
            (json{{"error", "invalid args `headers` for command `check`: invalid type: integer `5`, expected a string"}}));
}

TEST_F(UpdaterInWindow, DownloadAndInstallReplacesTheProgramWithTheVerifiedPackage) {
  const json update = call("check", "{}");
  ASSERT_TRUE(update.is_object()) << update;
  // The rid is turned into text to build the page call.
  const std::string rid = std::to_string(update["rid"].get<unsigned>());
  // The page hears the progress through a callback of its own.
  window_->run("window.progress = []; window.onProgress = window.__quarn.callback((e) => window.progress.push(e));");
  // The progress callback is passed to the command inside an object under quarnChannel.
  EXPECT_EQ(call("download_and_install", "{rid: " + rid + ", progress: {quarnChannel: window.onProgress}}"), nullptr);
  EXPECT_EQ(read_whole_file(program_), read_whole_file(package_));
  struct stat facts {};
  ASSERT_EQ(::stat(program_.c_str(), &facts), 0);
  // The installed file keeps the program's 0755 mode rather than the mode of the downloaded copy.
  EXPECT_EQ(facts.st_mode & 07777, 0755u);
  EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn.AppImage"});
  // Once installed, the downloaded package no longer stays in the cache.
  EXPECT_EQ(names_in(tree_.path("cache/updates")), std::vector<std::string>{});

  // Every message arrived before the answer.
  const json events = window_->run("return window.progress;");
  // The list needs at least a start, one progress message and a finish.
  ASSERT_TRUE(events.is_array() && events.size() >= 3u) << events;
  EXPECT_EQ(events.front(), (json{{"kind", "started"}, {"totalBytes", std::filesystem::file_size(package_)}}));
  EXPECT_EQ(events.back(), (json{{"kind", "finished"}}));
  std::uintmax_t received = 0;
  // Every message between the first and the last is "progress". Their byte counts must add up to
  // the package size, so each chunk is counted exactly once.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["kind"], "progress");
    received += events[i]["bytes"].get<std::uintmax_t>();
  }
  EXPECT_EQ(received, std::filesystem::file_size(package_));
}

TEST_F(UpdaterInWindow, APackageThatFailsItsCheckIsNeverKeptNorInstalled) {
  // One extra byte is added, while the published signature still belongs to the original package.
  tree_.file("tampered.AppImage", read_whole_file(package_) + "!");
  server_.route("/tampered.AppImage", {.body_file = tree_.path("tampered.AppImage")});
  // The server cuts the connection after 300000 of the package's bytes.
  server_.route("/interrupted.AppImage", {.body_file = package_, .cut_after = 300000});
  // The bytes are identical to the package, but they are signed with the other key.
  const std::string by_other_key = other_keys_.sign(tree_.file("copy.AppImage", read_whole_file(package_)));
  struct Case {
    const char* what;
    std::string path;
    const std::string* signature;
    std::string error_start;
  };
  const Case cases[] = {
      {"altered package", "/tampered.AppImage", nullptr,
       "the update package failed its signature check: the package does not match its signature"},
      {"another key", "/quarn-1.0.19.AppImage", &by_other_key, "the update's signature is not valid: the signature "
                                                               "was made with key "},
      {"interrupted", "/interrupted.AppImage", nullptr, "update download failed: the connection to "},
      {"gone", "/no-such-package.AppImage", nullptr, "update download failed: " + server_.url("/no-such-package.AppImage") +
                                                         " answered 404 Test"},
  };
  for (const Case& c : cases) {
    publish("1.0.19", c.path, c.signature);
    const json update = call("check", "{}");
    ASSERT_TRUE(update.is_object()) << c.what << ": " << update;
    const json answer = call("download_and_install", "{rid: " + std::to_string(update["rid"].get<unsigned>()) + "}");
    ASSERT_TRUE(answer.contains("error")) << c.what << ": " << answer;
    // Compares prefixes only, because the rest of each message varies, such as the key or the
    // connection address.
    EXPECT_EQ(answer["error"].get<std::string>().rfind(c.error_start, 0), 0u) << c.what << ": " << answer;
    EXPECT_EQ(read_whole_file(program_), "old program") << c.what;
    EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn.AppImage"}) << c.what;
    // Each failure also leaves the cache empty.
    EXPECT_EQ(names_in(tree_.path("cache/updates")), std::vector<std::string>{}) << c.what;
  }
}

TEST_F(UpdaterInWindow, ADownloadedPackageLivesAsLongAsItsHandle) {
  const json update = call("check", "{}");
  ASSERT_TRUE(update.is_object()) << update;
  const std::string rid = std::to_string(update["rid"].get<unsigned>());
  // Download alone leaves the program as it was and keeps one file in the cache.
  EXPECT_EQ(call("download", "{rid: " + rid + "}"), nullptr);
  EXPECT_EQ(names_in(tree_.path("cache/updates")).size(), 1u);
  EXPECT_EQ(read_whole_file(program_), "old program");

  // Closing the resource deletes its file, and the rid can no longer be used.
  EXPECT_EQ(window_->run("return await window.__quarn.invoke('plugin:resources|close', {rid: " + rid + "});"), nullptr);
  EXPECT_EQ(names_in(tree_.path("cache/updates")), std::vector<std::string>{});
  EXPECT_EQ(call("download_and_install", "{rid: " + rid + "}"),
            (json{{"error", "resource id " + rid + " is not open in this window"}}));
  // Installing is granted to no window, whatever it holds.
  EXPECT_EQ(call("install", "{rid: " + rid + "}"),
            (json{{"error", "Command plugin:updater|install not allowed by ACL"}}));
}

TEST_F(UpdaterInWindow, APackageChangedOnDiskAfterItsDownloadIsNeverInstalled) {
  // No window may install apart from downloading; without the permission check
  // a page can, which opens the time between the two to the test.
  shell::AppContext unchecked = PluginWindow::test_context(&entry_);
  // With no runtime authority, no permission check runs, so install can be called on its own after
  // download.
  unchecked.runtime_authority = nullptr;
  open_window(std::move(unchecked));
  const std::string legacy_package = tree_.file("legacy.AppImage", read_whole_file(package_));
  // This case uses the signature made by sign with the extra true argument. The other case uses
  // the fixture's default signature.
  const std::string legacy_signature = keys_.sign(legacy_package, true);
  server_.route("/legacy.AppImage", {.body_file = legacy_package});
  struct Case {
    const char* what;
    std::string path;
    const std::string* signature;
  };
  const Case cases[] = {{"prehashed", "/quarn-1.0.19.AppImage", nullptr},
                        {"legacy", "/legacy.AppImage", &legacy_signature}};
  for (const Case& c : cases) {
    publish("1.0.19", c.path, c.signature);
    const json update = call("check", "{}");
    ASSERT_TRUE(update.is_object()) << c.what << ": " << update;
    const std::string rid = std::to_string(update["rid"].get<unsigned>());
    ASSERT_EQ(call("download", "{rid: " + rid + "}"), nullptr) << c.what;
    const auto kept = names_in(tree_.path("cache/updates"));
    ASSERT_EQ(kept.size(), 1u) << c.what;
    // Someone else's bytes, written over the verified package.
    std::ofstream(tree_.path("cache/updates/" + kept[0]), std::ios::binary | std::ios::trunc) << "#!/bin/sh\nevil\n";
    // The install judges the bytes now on disk, not the earlier verification.
    EXPECT_EQ(call("install", "{rid: " + rid + "}"),
              (json{{"error", "cannot install the update: the update package failed its signature check: the package "
                              "does not match its signature"}}))
        << c.what;
    EXPECT_EQ(read_whole_file(program_), "old program") << c.what;
    EXPECT_EQ(names_in(tree_.path("app")), std::vector<std::string>{"quarn.AppImage"}) << c.what;
    // Closing removes this case's file, so the next case again finds exactly one kept package.
    EXPECT_EQ(window_->run("return await window.__quarn.invoke('plugin:resources|close', {rid: " + rid + "});"),
              nullptr);
  }
}

TEST_F(UpdaterInWindow, PackagesLeftBehindGoAtTheNextStartWhileHeldOnesStay) {
  // A package this window downloaded and still holds.
  const json update = call("check", "{}");
  ASSERT_TRUE(update.is_object()) << update;
  ASSERT_EQ(call("download", "{rid: " + std::to_string(update["rid"].get<unsigned>()) + "}"), nullptr);
  const auto held = names_in(tree_.path("cache/updates"));
  ASSERT_EQ(held.size(), 1u);
  // What runs that were killed left: older than this start, held by no one.
  const timespec long_ago[2] = {{1700000000, 0}, {1700000000, 0}};
  for (const char* name : {"package-AbC123", "package-xyz789"}) {
    const std::string left = tree_.file("cache/updates/" + std::string(name), std::string(1 << 20, 'p'));
    ASSERT_EQ(::utimensat(AT_FDCWD, left.c_str(), long_ago, 0), 0);
  }
  // The program starts again beside this one (the plug-in joining another application).
  shell::App again(PluginWindow::test_context(&entry_), nullptr);
  ASSERT_TRUE(again.add_plugin(shell::plugins::make_updater_plugin(environment_)));
  EXPECT_EQ(names_in(tree_.path("cache/updates")), held);
}

TEST_F(UpdaterInWindow, TheUpdaterNamespaceChecksDownloadsInstallsAndReleases) {
  // Makes the `api` namespace available to the page script.
  ASSERT_TRUE(window_->install_api());
  // Install is granted to no window, so the call after close is refused by the ACL, whatever the
  // handle holds.
  const json out = window_->run(R"(
    const update = await api.updater.check({ timeout: 20000 });
    const kinds = [];
    await update.downloadAndInstall((event) => kinds.push(event.kind));
    await update.close();
    let released = '';
    try { await update.install(); } catch (e) { released = e; }
    return { version: update.version, current: update.currentVersion, notes: update.notes, first: kinds[0],
             last: kinds[kinds.length - 1], frozen: Object.isFrozen(update), released };)");
  EXPECT_EQ(out, (json{{"version", "1.0.19"}, {"current", "1.0.18"}, {"notes", "Faster saves"}, {"first", "started"},
                       {"last", "finished"}, {"frozen", true},
                       {"released", "Command plugin:updater|install not allowed by ACL"}}));
  // Only downloadAndInstall could have put the package's bytes into the program file.
  EXPECT_EQ(read_whole_file(program_), read_whole_file(package_));
}

}  // namespace
}  // namespace quarn::testing
