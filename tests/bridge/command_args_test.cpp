// Argument taking through dispatch_command: exact error texts, accepted ranges,
// optional arguments, extra keys, bytes payloads and name matching.
#include <gtest/gtest.h>

#include "host/src/main/dispatch_command.h"
#include "tests/bridge/recording_reply.h"

namespace quarn::host {
namespace {

using quarn::testing::json_call;
using quarn::testing::RecordingSink;

// One table row: the command to dispatch, its arguments as JSON text, and the text the answer must
// carry.
struct Case {
  const char* command;
  const char* args;
  // Expected rejection text; empty: the arguments are accepted (the body runs).
  const char* rejection;
};

// Accepted arguments reach a stand-in body: the real ones would stop
// processes, touch the keyring or start a browser.
std::string body_ran(const std::string& command) { return "body ran: " + command; }

// SetUp switches stand_in_command_bodies on before each table row and TearDown switches it off, so
// the switch never outlives a single row.
class ArgumentTaking : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { testing::stand_in_command_bodies(true); }
  void TearDown() override { testing::stand_in_command_bodies(false); }
};

// Every row takes the same path: build a JSON call, dispatch it, wait for its one answer, then
// compare the payload.
TEST_P(ArgumentTaking, AnswersAsTheCommandsArgumentsDemand) {
  const Case& c = GetParam();
  auto sink = std::make_shared<RecordingSink>();
  auto call = json_call(c.command, c.args, sink);
  // dispatch_command returns false for names it does not know (see
  // NamesMatchWholeAndCaseSensitively); every name in the table is known, so a false here stops
  // the row at once.
  ASSERT_TRUE(dispatch_command(call));
  // wait() gives an empty optional when no answer came, which the next line reports as "no answer"
  // instead of dereferencing it.
  const auto answer = sink->wait();
  ASSERT_TRUE(answer.has_value()) << "no answer";
  // Both branches expect a failed answer: with the switch on, an accepted call's body answers with
  // body_ran's text as an error payload, so accepted and rejected rows differ only in their
  // payload.
  EXPECT_FALSE(answer->ok);
  // An empty rejection marks a row whose arguments pass; for example {"pid":70000} must come back
  // as "body ran: stop_backend".
  if (*c.rejection != '\0') {
    EXPECT_EQ(answer->payload, c.rejection);
  } else {
    EXPECT_EQ(answer->payload, body_ran(c.command));
  }
}

// The pid rows show the rule. 0, 70000 and 4294967295 (2^32 - 1) pass. 4294967296 and -1 are
// integers out of range and fail as "invalid value". 1.0 and 1e3 fail as "invalid type: floating
// point" even though 1000 would fit, so the written form decides, not the number. Keys are checked
// in parameter order, so {"service":"s","account":1} fails on account.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentTaking,
    ::testing::Values(
        // Missing keys name the key and the command in both places.
        Case{"keychain_get", R"({"service":"quarn-app"})",
             "invalid args `account` for command `keychain_get`: command keychain_get missing required key account"},
        Case{"keychain_set", R"({})",
             "invalid args `service` for command `keychain_set`: command keychain_set missing required key service"},
        // Parameter order: the first failing argument wins.
        Case{"keychain_set", R"({"service":"s","account":1})",
             "invalid args `account` for command `keychain_set`: invalid type: integer `1`, expected a string"},
        Case{"save_export_file", R"({"content":"x"})",
             "invalid args `defaultFilename` for command `save_export_file`: command save_export_file missing "
             "required key defaultFilename"},
        Case{"show_in_folder", R"({"path":null})",
             "invalid args `path` for command `show_in_folder`: invalid type: null, expected a string"},
        Case{"open_url", R"({"url":5})",
             "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
        Case{"open_url", R"({"url":18446744073709552000})",
             "invalid args `url` for command `open_url`: invalid type: integer `18446744073709552000`, expected a "
             "string"},
        Case{"import_text_files_from_paths", R"({"paths":"a.txt"})",
             "invalid args `paths` for command `import_text_files_from_paths`: invalid type: string \"a.txt\", "
             "expected a sequence"},
        Case{"import_text_files_from_paths", R"({"paths":["a.txt",2]})",
             "invalid args `paths` for command `import_text_files_from_paths`: invalid type: integer `2`, expected "
             "a string"},
        // pid: an integer from 0 to 4294967295, written without fraction or exponent.
        Case{"stop_backend", R"({"pid":0})", ""}, Case{"stop_backend", R"({"pid":70000})", ""},
        Case{"stop_backend", R"({"pid":4294967295})", ""},
        Case{"stop_backend", R"({"pid":-1})",
             "invalid args `pid` for command `stop_backend`: invalid value: integer `-1`, expected u32"},
        Case{"stop_backend", R"({"pid":4294967296})",
             "invalid args `pid` for command `stop_backend`: invalid value: integer `4294967296`, expected u32"},
        Case{"stop_backend", R"({"pid":100000000000000000000})",
             "invalid args `pid` for command `stop_backend`: invalid value: integer `100000000000000000000`, "
             "expected u32"},
        Case{"stop_backend", R"({"pid":-18446744073709552000})",
             "invalid args `pid` for command `stop_backend`: invalid value: integer `-18446744073709552000`, "
             "expected u32"},
        Case{"stop_backend", R"({"pid":1e+21})",
             "invalid args `pid` for command `stop_backend`: invalid type: floating point "
             "`1000000000000000000000.0`, expected u32"},
        Case{"stop_backend", R"({"pid":1.0})",
             "invalid args `pid` for command `stop_backend`: invalid type: floating point `1.0`, expected u32"},
        Case{"stop_backend", R"({"pid":1e3})",
             "invalid args `pid` for command `stop_backend`: invalid type: floating point `1000.0`, expected u32"},
        Case{"stop_backend", R"({"pid":"70000"})",
             "invalid args `pid` for command `stop_backend`: invalid type: string \"70000\", expected u32"},
        Case{"stop_backend", R"({"pid":true})",
             "invalid args `pid` for command `stop_backend`: invalid type: boolean `true`, expected u32"},
        Case{"stop_backend", R"({"pid":null})",
             "invalid args `pid` for command `stop_backend`: invalid type: null, expected u32"},
        Case{"stop_backend", R"({"pid":[1]})",
             "invalid args `pid` for command `stop_backend`: invalid type: sequence, expected u32"},
        Case{"stop_backend", R"({})",
             "invalid args `pid` for command `stop_backend`: command stop_backend missing required key pid"},
        // Optional arguments: null and absent are the same; anything else must fit.
        Case{"set_window_border_color", R"({})", ""}, Case{"set_window_border_color", R"({"color":null})", ""},
        Case{"set_window_border_color", R"({"color":16777215})", ""},
        Case{"set_window_border_color", R"({"color":-1})",
             "invalid args `color` for command `set_window_border_color`: invalid value: integer `-1`, expected u32"},
        Case{"set_window_border_color", R"({"color":"red"})",
             "invalid args `color` for command `set_window_border_color`: invalid type: string \"red\", expected "
             "u32"},
        Case{"browse_import_directory", R"({"path":{}})",
             "invalid args `path` for command `browse_import_directory`: invalid type: map, expected a string"},
        // Extra keys are ignored.
        Case{"open_url", R"({"url":"https://example.com","extra":[1,{"x":null}]})", ""},
        Case{"keychain_delete", R"({"service":"s","account":"a","secret":"ignored"})", ""}));

// This test stays outside the table because browse_import_directory's answer is not fixed text.
// Only the absence of an argument error is checked.
TEST(ArgumentTaking, OptionalPathAbsentOrNullReachesTheBody) {
  // browse_import_directory's answer depends on its body; what matters here is
  // that neither form is an argument error.
  for (const char* args : {R"({})", R"({"path":null})"}) {
    auto sink = std::make_shared<RecordingSink>();
    auto call = json_call("browse_import_directory", args, sink);
    ASSERT_TRUE(dispatch_command(call));
    const auto answer = sink->wait();
    ASSERT_TRUE(answer.has_value());
    // Searching for "invalid args" is enough, since every argument rejection in the table starts
    // with that text.
    EXPECT_EQ(answer->payload.find("invalid args"), std::string::npos) << args << ": " << answer->payload;
  }
}

TEST(ArgumentTaking, BytesPayloadIsRefusedByEveryCommandWithArguments) {
  auto sink = std::make_shared<RecordingSink>();
  // The arguments are raw bytes rather than a JSON document, so open_url has no object to read url
  // from.
  shell::CommandCall call{"open_url", shell::RawBytes{1, 2, 3}, nullptr, shell::Reply(sink)};
  ASSERT_TRUE(dispatch_command(call));
  const auto answer = sink->wait();
  ASSERT_TRUE(answer.has_value());
  // The error names url and says the call used a bytes payload, which is a different message from
  // the one for a missing key.
  EXPECT_EQ(answer->payload,
            "invalid args `url` for command `open_url`: command open_url expected a value for key url but the IPC "
            "call used a bytes payload");

  // A command without arguments takes nothing, so bytes do not matter to it.
  auto version_sink = std::make_shared<RecordingSink>();
  // get_app_version reads no arguments, so the same kind of payload that fails open_url is never
  // looked at and the call succeeds.
  shell::CommandCall version{"get_app_version", shell::RawBytes{1}, nullptr, shell::Reply(version_sink)};
  ASSERT_TRUE(dispatch_command(version));
  const auto version_answer = version_sink->wait();
  ASSERT_TRUE(version_answer.has_value());
  EXPECT_TRUE(version_answer->ok);
  // The payload is JSON text, which is why the version carries its own quotes.
  EXPECT_EQ(version_answer->payload, "\"1.0.18\"");
}

TEST(Dispatch, NamesMatchWholeAndCaseSensitively) {
  // Each spelling differs from open_url by case, surrounding spaces, truncation or a plugin:
  // prefix, and an empty name is tried too.
  for (const char* name : {"Open_url", "open_url ", " open_url", "OPEN_URL", "open", "", "plugin:open_url"}) {
    auto sink = std::make_shared<RecordingSink>();
    auto call = json_call(name, "{}", sink);
    EXPECT_FALSE(dispatch_command(call)) << name;
    // A false return hands the call back to the shell, so the reply must still be unanswered for
    // the shell to answer it once.
    EXPECT_FALSE(call.reply.answered()) << "an unknown name must leave the call to the shell: " << name;
  }
}

TEST(Dispatch, GetAppVersionAnswersTheFixedText) {
  auto sink = std::make_shared<RecordingSink>();
  // The extra key shows that get_app_version does not reject arguments it never reads.
  auto call = json_call("get_app_version", R"({"ignored":true})", sink);
  ASSERT_TRUE(dispatch_command(call));
  const auto answer = sink->wait();
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->payload, "\"1.0.18\"");
}

}  // namespace
}  // namespace quarn::host
