// The credential-store commands against a real Secret Service (the sandbox's
// gnome-keyring): entries by pair, across processes, and the failure texts
// when the store is unreachable or locked, answered without hanging.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "host/src/commands/commands.h"

namespace quarn::testing {
namespace {

using commands::keychain_delete;
using commands::keychain_get;
using commands::keychain_set;

// The text every command answers when no entry matches the service and account pair; tests compare
// it with an "error " prefix added by answer_of or printed by the probe.
constexpr const char* kNotFound = "No matching entry found in secure storage";

// Tests run in parallel against one keyring: each uses a service of its own.
std::string own_service() {
  // The process id keeps separate test processes that share the keyring apart, and the test name
  // keeps tests within one process apart, e.g. "quarn-test-4242-EntriesFollowTheirPair".
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return "quarn-test-" + std::to_string(getpid()) + "-" + info->name();
}

// Formats a result exactly as the probe prints it, "ok " plus the answer's JSON or "error " plus
// the error text, so in-process answers and child output compare against the same strings.
std::string answer_of(const Result<std::string>& r) { return r ? "ok " + *r : "error " + r.error(); }

// status keeps -1 when the child could not be started; out is the child's stdout with trailing
// newlines removed.
struct ChildRun {
  int status = -1;
  std::string out;
};

// Runs `argv` with `env` and a hard time bound, so a hang fails the test instead of stalling it.
ChildRun run(std::vector<std::string> argv, const std::vector<std::pair<std::string, std::string>>& env = {}) {
  // The coreutils timeout command sends TERM after 30 seconds and KILL 5 seconds later, e.g.
  // {"probe","get",...} becomes {"timeout","-k","5","30","probe","get",...}.
  argv.insert(argv.begin(), {"timeout", "-k", "5", "30"});
  // The char pointers point into argv's own strings, which this function owns by value and which
  // outlive the spawn; the trailing null ends the list as g_spawn_sync requires.
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar** envp = g_get_environ();
  // g_environ_setenv may reallocate, so envp is reassigned each time; TRUE replaces an inherited
  // value such as DBUS_SESSION_BUS_ADDRESS.
  for (const auto& [k, v] : env) envp = g_environ_setenv(envp, k.c_str(), v.c_str(), TRUE);
  gchar* out = nullptr;
  ChildRun result;
  GError* err = nullptr;
  // Searching PATH finds "timeout"; stderr is not captured, so the child's stderr goes to the
  // test's own.
  if (!g_spawn_sync(nullptr, args.data(), envp, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &result.status,
                    &err)) {
    // A failed start is recorded but does not stop the test: result keeps status -1 and empty out,
    // so the caller's comparisons fail too.
    ADD_FAILURE() << err->message;
    g_error_free(err);
  }
  g_strfreev(envp);
  if (out) result.out = out;
  g_free(out);
  while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result;
}

std::vector<std::string> probe(std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_KEYCHAIN_PROBE);
  return args;
}

// Set and delete answer JSON null, get answers the secret as a JSON string; an entry belongs to
// one service and account pair only.
TEST(Keychain, EntriesFollowTheirPair) {
  const std::string service = own_service();
  EXPECT_EQ(answer_of(keychain_get(service, "access_token")), std::string("error ") + kNotFound);
  // Deleting an entry that does not exist is an error, not a silent success.
  EXPECT_EQ(answer_of(keychain_delete(service, "access_token")), std::string("error ") + kNotFound);

  EXPECT_EQ(answer_of(keychain_set(service, "access_token", "first")), "ok null");
  EXPECT_EQ(answer_of(keychain_get(service, "access_token")), "ok \"first\"");
  EXPECT_EQ(answer_of(keychain_set(service, "access_token", "second")), "ok null");
  EXPECT_EQ(answer_of(keychain_get(service, "access_token")), "ok \"second\"");

  EXPECT_EQ(answer_of(keychain_set(service, "refresh_token", "other")), "ok null");
  // Same account under another service is a different entry.
  EXPECT_EQ(answer_of(keychain_get(service + "-x", "access_token")), std::string("error ") + kNotFound);
  EXPECT_EQ(answer_of(keychain_delete(service, "access_token")), "ok null");
  EXPECT_EQ(answer_of(keychain_get(service, "access_token")), std::string("error ") + kNotFound);
  // A second delete of the same pair fails again with the not-found text.
  EXPECT_EQ(answer_of(keychain_delete(service, "access_token")), std::string("error ") + kNotFound);
  EXPECT_EQ(answer_of(keychain_get(service, "refresh_token")), "ok \"other\"");
  EXPECT_EQ(answer_of(keychain_delete(service, "refresh_token")), "ok null");
}

TEST(Keychain, SecretsComeBackUnchanged) {
  const std::string service = own_service();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"eyJhbGciOi.J9\"quoted\"\\slash", R"("eyJhbGciOi.J9\"quoted\"\\slash")"},
      {"小说 ✓ line\nbreak", "\"小说 ✓ line\\nbreak\""},
      {std::string("nul\0inside", 10), R"("nul\u0000inside")"},
      {std::string(64 * 1024, 'k'), "\"" + std::string(64 * 1024, 'k') + "\""},
  };
  for (const auto& [secret, json] : cases) {
    ASSERT_TRUE(keychain_set(service, "token", secret));
    // Only the first 40 characters of the expected JSON appear in a failure, so the 64 KiB case
    // stays readable.
    EXPECT_EQ(answer_of(keychain_get(service, "token")), "ok " + json) << json.substr(0, 40);
  }
  EXPECT_TRUE(keychain_delete(service, "token"));
}

TEST(Keychain, NamesTheStoreCannotCarryAreRefused) {
  const std::string service = own_service();
  // The explicit length 9 keeps the NUL inside the name.
  const std::string with_nul("quarn\0app", 9);
  const std::string text = "error Platform secure storage failure: service and account names must be text without "
                           "NUL characters";
  EXPECT_EQ(answer_of(keychain_set(with_nul, "a", "s")), text);
  EXPECT_EQ(answer_of(keychain_get(service, std::string("a\0b", 3))), text);
  // A lone 0xFF byte is not valid UTF-8, and is refused with the same text as a NUL.
  EXPECT_EQ(answer_of(keychain_delete(service, "bad \xff")), text);
}

// Set, get and delete run in separate child processes, and this process reads the entry a child
// wrote.
TEST(Keychain, EntriesOutlastTheProcess) {
  const std::string service = own_service();
  EXPECT_EQ(run(probe({"set", service, "access_token", "kept across runs"})).out, "ok null");
  EXPECT_EQ(run(probe({"get", service, "access_token"})).out, "ok \"kept across runs\"");
  EXPECT_EQ(answer_of(keychain_get(service, "access_token")), "ok \"kept across runs\"");
  EXPECT_EQ(run(probe({"delete", service, "access_token"})).out, "ok null");
  EXPECT_EQ(run(probe({"get", service, "access_token"})).out, std::string("error ") + kNotFound);
}

TEST(Keychain, UnreachableStoreFailsFast) {
  const std::string prefix = "error Couldn't access platform secure storage: ";
  // No session bus at all.
  const ChildRun nobus = run(probe({"get", "quarn-app", "access_token"}),
                        {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quarn-bus"}});
  // rfind at position 0 checks that the output starts with the prefix; the next line requires some
  // detail after it.
  EXPECT_EQ(nobus.out.rfind(prefix, 0), 0u) << nobus.out;
  EXPECT_GT(nobus.out.size(), prefix.size());

  // A bus on which nothing provides the Secret Service.
  gchar* dir = g_dir_make_tmp("quarn-bus-XXXXXX", nullptr);
  ASSERT_NE(dir, nullptr);
  // A minimal session bus configuration listening in the temporary folder, with no service files,
  // so no process can be started for the Secret Service name.
  const std::string config = std::string(dir) + "/session.conf";
  const std::string text = "<busconfig><type>session</type><listen>unix:dir=" + std::string(dir) +
                           "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>";
  ASSERT_TRUE(g_file_set_contents(config.c_str(), text.c_str(), -1, nullptr));
  // dbus-run-session starts that bus and runs the probe with DBUS_SESSION_BUS_ADDRESS pointing at
  // it.
  const ChildRun noservice =
      run({"dbus-run-session", "--config-file=" + config, "--", QUARN_KEYCHAIN_PROBE, "set", "quarn-app", "a", "s"});
  EXPECT_EQ(noservice.out, prefix + "The name org.freedesktop.secrets was not provided by any .service files");
  g_remove(config.c_str());
  g_rmdir(dir);
  g_free(dir);
}

// A keyring of its own on a bus of its own, locked after the first entry.
// `display` decides whether the keyring's unlock prompt can show (and wait).
std::string locked_keyring_session(bool display) {
  // The temporary folder serves as HOME and data folder, so the keyring daemon creates a fresh
  // keyring there.
  gchar* home = g_dir_make_tmp("quarn-keyring-XXXXXX", nullptr);
  // The flag shortens the store's answer limit to 1500 ms only when the probe is built with test
  // hooks; otherwise it is read and ignored.
  const std::string p = std::string(QUARN_KEYCHAIN_PROBE) + " --limit-ms 1500";
  // The script unlocks the new keyring with a password piped to the daemon and exports the
  // daemon's variables, waits up to 10 seconds for the Secret Service name, then stores "before"
  // and locks quietly; only the last three commands print, giving three lines.
  const std::string script =
      "export HOME='" + std::string(home) + "' XDG_DATA_HOME='" + std::string(home) +
      "/data'\n"
      "eval \"$(printf 'pw\\n' | gnome-keyring-daemon --unlock --components=secrets)\" >/dev/null\n"
      "gdbus wait --session --timeout 10 org.freedesktop.secrets\n" +
      p + " set s a before >/dev/null\n" + p + " lock >/dev/null\n" + p + " get s a\n" + p + " set s a after\n" + p +
      " delete s a\n";
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> argv = {"dbus-run-session", "--", "sh", "-c", script};
  // Unsetting both display variables leaves the unlock prompt no place to show.
  if (!display) argv.insert(argv.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"});
  const ChildRun r = run(argv);
  // g_spawn_sync takes a non-const argv, hence the casts; the folder is removed recursively.
  gchar* rm[] = {const_cast<gchar*>("rm"), const_cast<gchar*>("-rf"), home, nullptr};
  g_spawn_sync(nullptr, rm, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_free(home);
  return r.out;
}

TEST(Keychain, LockedKeyringAnswersAFailure) {
  // Get and delete answer the command's own locked text, while set answers the text the keyring
  // daemon returned.
  const std::string out = locked_keyring_session(false);
  EXPECT_EQ(out,
            "error Platform secure storage failure: the entry is locked\n"
            "error Platform secure storage failure: Cannot create an item in a locked collection\n"
            "error Platform secure storage failure: the entry is locked")
      << out;
}

TEST(Keychain, UnansweredUnlockPromptEndsAtTheLimit) {
  // GTEST_SKIP returns from the test body, so without a display or hooks nothing below runs.
  if (g_getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display for the keyring's prompt";
#if !QUARN_TEST_HOOKS
  GTEST_SKIP() << "needs the test hooks to shorten the store's answer limit";
#endif
  const std::string out = locked_keyring_session(true);
  const std::string timed_out = "error Platform secure storage failure: the secret service did not answer in time";
  // What follows the first cancelled prompt is the keyring daemon's business
  // (this version may even restart); each call still ends with an error.
  EXPECT_EQ(out.rfind(timed_out + "\n", 0), 0u) << out;
  gchar** lines = g_strsplit(out.c_str(), "\n", -1);
  // run strips the trailing newline, so the split gives exactly the three answers and no empty
  // last element.
  EXPECT_EQ(g_strv_length(lines), 3u) << out;
  for (gchar** line = lines; *line != nullptr; ++line) EXPECT_TRUE(g_str_has_prefix(*line, "error ")) << *line;
  g_strfreev(lines);
}

}  // namespace
}  // namespace quarn::testing
