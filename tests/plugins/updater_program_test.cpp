// The real program's updater: set up from its settings entry at start, it
// finds the newer release on its endpoint and installs the verified package
// over the program file (a stand-in here), as a page asks.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/program_run.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/https_test_server.h"
#include "tests/support/minisign_keys.h"

namespace quarn::testing {
namespace {

using std::chrono::seconds;

TEST(UpdaterProgram, FindsAndInstallsTheNewerReleaseOfItsEndpoint) {
  FixtureTree tree;
  TestCertificates certificates;
  HttpsTestServer server(certificates);
  MinisignKeys keys(tree.root(), "update");
  // The program is given the path of this file as the one it installs over. It is made executable
  // next, so its mode can be carried over.
  const std::string program = tree.file("quarn.AppImage", "old program");
  ::chmod(program.c_str(), 0755);
  const std::string package = tree.file("quarn-2.0.0.AppImage", "new program");
  server.route("/quarn-2.0.0.AppImage", {.body_file = package});
  // The description offers 2.0.0 for linux-x86_64. The entry holds the package's address on the
  // test server and the base64 of its signature made with the test key.
  const nlohmann::json description = {
      {"version", "2.0.0"},
      {"platforms", {{"linux-x86_64", {{"url", server.url("/quarn-2.0.0.AppImage")},
                                       {"signature", base64_of(keys.sign(package))}}}}}};
  server.route("/latest.json", {.body = description.dump()});
  // The settings entry is handed to the program through the environment. Its public key is the one
  // that made the signature, so verification can pass.
  const nlohmann::json settings = {{"endpoints", {server.url("/latest.json")}},
                                   {"pubkey", keys.public_key_base64()},
                                   {"windows", {{"installMode", "passive"}}}};
  // The probe runs in the program's page: a check with a 20000 ms timeout, then a download and
  // install by the returned rid.
  const char* probe =
      "const invoke = window.__quarn.invoke;"
      "const update = await invoke('plugin:updater|check', {timeout: 20000});"
      "await invoke('plugin:updater|download_and_install', {rid: update.rid});"
      "return 'installed ' + update.version;";
  // The CA file lets the program trust the test server's certificate, which comes from an
  // authority made for this run.
  e2e::ProgramRun run(QUARN_APP_PATH, {{"QUARN_TEST_UPDATER_SETTINGS", settings.dump()},
                                       {"QUARN_TEST_UPDATER_CA", certificates.ca_file()},
                                       {"QUARN_TEST_UPDATER_PROGRAM", program},
                                       {"QUARN_TEST_PAGE_PROBE", probe}});
  // Waits up to 90 seconds for the probe's line, and shows the program's stderr if it never
  // appears.
  ASSERT_TRUE(run.wait_for("probe: installed 2.0.0\n", seconds(90))) << run.stderr_text();
  // Only a completed install makes the program file hold the package's bytes.
  EXPECT_EQ(read_whole_file(program), "new program");
}

}  // namespace
}  // namespace quarn::testing
