// The process plug-in: the real program ends with the exit code its page asks
// for, and a restart starts the same program file again with the same
// arguments and environment (a counter program records each start).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/e2e/program_run.h"

namespace quarn::e2e {
namespace {

using std::chrono::seconds;

// Generous: the test build runs under AddressSanitizer.
constexpr seconds kLimit{90};

// A missing or unreadable file yields an empty list.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Creates a fresh private folder under the system temp directory and removes it with everything
// inside when the object goes out of scope.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/quarn-process.XXXXXX";
    // `mkdtemp` replaces the XXXXXX in `pattern` in place and returns the same buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Each case starts a fresh program whose page asks to exit with the given arguments. A missing or
// null code means 0. A code of -1 shows up as 255, because only the low 8 bits of an exit status
// reach the parent.
TEST(ProcessExit, TheProgramEndsWithTheCodeItsPageAsksFor) {
  struct Case {
    const char* arguments;
    int code;
  };
  for (const Case& c : {Case{"{code: 7}", 7}, Case{"{}", 0}, Case{"{code: null}", 0}, Case{"{code: -1}", 255}}) {
    // The probe returns 'answered' only if the exit call came back, which the expected end of the
    // program rules out.
    const std::string probe = std::string("await window.__quarn.invoke('plugin:process|exit', ") + c.arguments +
                              "); return 'answered';";
    ProgramRun program(QUARN_APP_PATH, {{"QUARN_REPORT_STARTUP", "1"}, {"QUARN_TEST_PAGE_PROBE", probe}});
    const auto end = program.wait_end(kLimit);
    ASSERT_TRUE(end) << c.arguments << ": " << program.stderr_text();
    // `exited` separates a normal exit from death by a signal.
    EXPECT_TRUE(end->exited) << c.arguments;
    EXPECT_EQ(end->code, c.code) << c.arguments << ": " << program.stderr_text();
    // With QUARN_REPORT_STARTUP set, the expected stderr line shows that the page really loaded
    // before the exit.
    EXPECT_NE(program.stderr_text().find("page loaded: main"), std::string::npos) << c.arguments;
  }
}

TEST(ProcessExit, ThePagesOfTheProgramReachThePlugInsThroughTheirNamespaces) {
  // Each namespace's name is kept only if it is frozen. The exit is deferred by 50 ms so the
  // probe's result is reported before the program ends with code 5.
  const char* probe =
      "const api = window.__QUARN__;"
      "const names = ['fs', 'process', 'shell', 'updater'].filter((n) => Object.isFrozen(api[n])).join(' ');"
      "const at = { baseFolder: api.fs.BaseFolder.AppData };"
      "await api.fs.mkdir('probe', { ...at, recursive: true });"
      "await api.fs.writeTextFile('probe/chapter.txt', '第一章', at);"
      "const text = await api.fs.readTextFile('probe/chapter.txt', at);"
      "await api.fs.remove('probe', { ...at, recursive: true });"
      "setTimeout(() => api.process.exit(5), 50);"
      "return names + ' ' + text;";
  ProgramRun program(QUARN_APP_PATH, {{"QUARN_TEST_PAGE_PROBE", probe}});
  // The probe's return value arrives as a "probe: " line, here the namespace names and the text
  // read back from AppData.
  EXPECT_TRUE(program.wait_for("probe: fs process shell updater 第一章\n", kLimit)) << program.stderr_text();
  const auto end = program.wait_end(kLimit);
  ASSERT_TRUE(end) << program.stderr_text();
  EXPECT_TRUE(end->exited && end->code == 5) << program.stderr_text();
}

TEST(ProcessExit, ABadCodeIsRefusedAndTheProgramRunsOn) {
  // The refused call's error text becomes the probe's result.
  const char* probe =
      "return await window.__quarn.invoke('plugin:process|exit', {code: 1.5}).then(() => 'ended', e => e);";
  ProgramRun program(QUARN_APP_PATH, {{"QUARN_REPORT_STARTUP", "1"}, {"QUARN_TEST_PAGE_PROBE", probe}});
  // A non-integer code is refused with an argument error naming the command and the expected i32.
  EXPECT_TRUE(program.wait_for(
      "probe: invalid args `code` for command `exit`: invalid value: floating point `1.5`, expected i32\n", kLimit))
      << program.stderr_text();
  // The program is still running, because the refused exit ended nothing.
  EXPECT_TRUE(program.running());
}

// The counter program logs each start to QUARN_TEST_START_LOG and ends with code 30 after three
// starts. The empty third argument checks that empty arguments survive a restart.
TEST(ProcessRestart, TheSameProgramComesBackWithItsArgumentsAndEnvironment) {
  TempFolder folder;
  const std::string log = folder.path() + "/starts.log";
  ProgramRun program(QUARN_RESTART_COUNTER_PATH, {{"QUARN_TEST_START_LOG", log}, {"QUARN_TEST_MARK", "kept"}},
                     {"one", "two words", ""});
  const auto end = program.wait_end(kLimit);
  ASSERT_TRUE(end) << program.stderr_text();
  EXPECT_TRUE(end->exited && end->code == 30) << program.stderr_text();
  const auto starts = lines_of(log);
  ASSERT_EQ(starts.size(), 3u) << program.stderr_text();
  // Each bracket holds one argument, so `[]` is the empty argument. The "mark kept" part shows
  // that the environment came through.
  const std::regex line(R"(start (\d) pid (\d+) inode (\d+) args \[one\] \[two words\] \[\] mark kept)");
  std::smatch first;
  ASSERT_TRUE(std::regex_match(starts[0], first, line)) << starts[0];
  for (std::size_t i = 0; i < starts.size(); ++i) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(starts[i], parts, line)) << starts[i];
    // Start numbers run 1, 2, 3 in log order.
    EXPECT_EQ(parts[1], std::to_string(i + 1));
    // The process is replaced in place: the same id throughout.
    EXPECT_EQ(parts[2], std::to_string(program.pid()));
  }
}

// The counter runs from a private copy, which it replaces while running because
// QUARN_TEST_REPLACE_SELF is set. The second start's inode must differ from the first and match
// the file now at the path, so the restart ran the new file rather than the old one.
TEST(ProcessRestart, AReplacedProgramFileStartsItsNewVersion) {
  TempFolder folder;
  const std::string copy = folder.path() + "/counter";
  std::filesystem::copy_file(QUARN_RESTART_COUNTER_PATH, copy);
  const std::string log = folder.path() + "/starts.log";
  ProgramRun program(copy, {{"QUARN_TEST_START_LOG", log}, {"QUARN_TEST_REPLACE_SELF", "1"}});
  const auto end = program.wait_end(kLimit);
  ASSERT_TRUE(end && end->exited && end->code == 30) << program.stderr_text();
  const auto starts = lines_of(log);
  ASSERT_EQ(starts.size(), 3u);
  const std::regex inode(R"(.* inode (\d+) .*)");
  std::smatch first, second;
  ASSERT_TRUE(std::regex_match(starts[0], first, inode));
  ASSERT_TRUE(std::regex_match(starts[1], second, inode));
  struct stat now {};
  // The current file's inode, to compare with what the second start logged.
  ASSERT_EQ(::stat(copy.c_str(), &now), 0);
  EXPECT_NE(first[1], second[1]) << "the restart ran the old, replaced file";
  EXPECT_EQ(second[1], std::to_string(now.st_ino));
}

}  // namespace
}  // namespace quarn::e2e
