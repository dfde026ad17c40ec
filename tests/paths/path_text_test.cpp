// Final name, parent and joining, Windows and POSIX flavour, from the text alone.
#include "os/path_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarn::os {
namespace {

using Maybe = std::optional<std::string>;

// Converts the view-returning result into an owned optional string, so EXPECT_EQ can compare it
// with the expected Maybe and print both sides on failure. An empty optional stays empty.
Maybe maybe(std::optional<std::string_view> view) { return view ? Maybe(std::string(*view)) : std::nullopt; }

// One path with the final name and parent the style should give. nullopt in either field means the
// function returns no value, as for roots and empty text; a final "." or ".." still has a parent.
struct NameCase {
  const char* path;
  Maybe final_name;
  Maybe parent;
};

// Runs path_final_name and path_parent on each case under one style. SCOPED_TRACE puts the path
// into every failure message, so the failing row can be found in the list.
void check_cases(PathStyle style, std::initializer_list<NameCase> cases) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string("path \"") + c.path + "\"");
    EXPECT_EQ(maybe(path_final_name(c.path, style)), c.final_name);
    EXPECT_EQ(maybe(path_parent(c.path, style)), c.parent);
  }
}

// Under POSIX only '/' separates. Repeated and trailing slashes collapse, and a trailing or inner
// "." component is dropped before the name is taken ("a/b/./c" has parent "a/b"), while a leading
// one is kept ("./a" has parent "."). ".." has no final name. The last two rows show that a drive
// letter or backslash is ordinary text.
TEST(PathTextPosix, FinalNameAndParent) {
  check_cases(PathStyle::posix, {
                                    {"/", std::nullopt, std::nullopt},
                                    {"", std::nullopt, std::nullopt},
                                    {"//", std::nullopt, std::nullopt},
                                    {"/usr", "usr", "/"},
                                    {"//usr", "usr", "/"},
                                    {"/usr/lib", "lib", "/usr"},
                                    {"/usr/lib/", "lib", "/usr"},
                                    {"/usr//lib//", "lib", "/usr"},
                                    {"a", "a", ""},
                                    {".", std::nullopt, ""},
                                    {"./", std::nullopt, ""},
                                    {"./a", "a", "."},
                                    {"a/.", "a", ""},
                                    {"a/./", "a", ""},
                                    {"a/b/./c", "c", "a/b"},
                                    {"..", std::nullopt, ""},
                                    {"a/..", std::nullopt, "a"},
                                    {"../a", "a", ".."},
                                    {"/home/卷一", "卷一", "/home"},
                                    {"C:\\Users", "C:\\Users", ""},  // no drives, no backslash separator
                                    {"a\\b/c", "c", "a\\b"},
                                });
}

TEST(PathTextWindows, FinalNameAndParent) {
  check_cases(PathStyle::windows, {
                                      {"C:\\", std::nullopt, std::nullopt},
                                      {"C:/", std::nullopt, std::nullopt},
                                      {"C:", std::nullopt, std::nullopt},
                                      {"C:\\Users", "Users", "C:\\"},
                                      {"C:\\Users\\me\\", "me", "C:\\Users"},
                                      {"D:\\Books\\卷一", "卷一", "D:\\Books"},
                                      {"C:/Data/Sub", "Sub", "C:/Data"},
                                      {"C:/Data\\Sub", "Sub", "C:/Data"},
                                      {"C:foo", "foo", "C:"},
                                      {"C:.", std::nullopt, "C:"},
                                      {".", std::nullopt, ""},
                                      {"a\\b", "b", "a"},
                                      {"a\\..", std::nullopt, "a"},
                                      {"a\\.\\", "a", ""},
                                      {"\\\\server\\share", std::nullopt, std::nullopt},
                                      {"\\\\server\\share\\", std::nullopt, std::nullopt},
                                      {"\\\\server\\share\\x", "x", "\\\\server\\share\\"},
                                      {"//server/share/x", "x", "//server/share/"},
                                      {"\\\\?\\C:\\", std::nullopt, std::nullopt},
                                      {"\\\\?\\C:\\a", "a", "\\\\?\\C:\\"},
                                      {"\\\\?\\C:\\a/b", "a/b", "\\\\?\\C:\\"},  // verbatim: only '\' separates
                                      {"\\\\?\\UNC\\server\\share\\x", "x", "\\\\?\\UNC\\server\\share\\"},
                                      {"\\\\.\\COM1", std::nullopt, std::nullopt},
                                      {"\\Windows", "Windows", "\\"},
                                  });
}

// A separator is added only when the folder is non-empty and does not already end in one. The
// Windows style adds a backslash even after a forward-slash folder ("C:/Data" gives
// "C:/Data\Sub"). A bare drive gets none, so "C:" plus "a" stays drive-relative as "C:a".
TEST(PathText, JoinAddsOneSeparatorUnlessThereIsOne) {
  struct Case {
    PathStyle style;
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {PathStyle::windows, "C:\\", "Windows", "C:\\Windows"},
      {PathStyle::windows, "C:/Data", "Sub", "C:/Data\\Sub"},
      {PathStyle::windows, "C:/Data/", "Sub", "C:/Data/Sub"},
      {PathStyle::windows, "D:\\Books", "卷一", "D:\\Books\\卷一"},
      {PathStyle::windows, "C:", "a", "C:a"},
      {PathStyle::windows, "\\\\server\\share", "x", "\\\\server\\share\\x"},
      {PathStyle::windows, "", "a", "a"},
      {PathStyle::posix, "/", "etc", "/etc"},
      {PathStyle::posix, "/home/me", "Desktop", "/home/me/Desktop"},
      {PathStyle::posix, "/home/me/", "Desktop", "/home/me/Desktop"},
      {PathStyle::posix, ".", "a", "./a"},
      {PathStyle::posix, "", "a", "a"},
      {PathStyle::posix, "C:\\x", "a", "C:\\x/a"},
  };
  // The streamed folder and name identify which row of the table failed.
  for (const Case& c : cases) {
    EXPECT_EQ(path_join(c.folder, c.name, c.style), c.joined) << c.folder << " + " << c.name;
  }
}

// The extension is the text after the last dot, and it is empty when the name ends in a dot. A
// name whose only dot is its first character has none, and so does "..". "..txt" gives "txt"
// because its last dot is not the leading one.
TEST(PathText, ExtensionOfAName) {
  EXPECT_EQ(maybe(name_extension("notes.md")), "md");
  EXPECT_EQ(maybe(name_extension("a.tar.gz")), "gz");
  EXPECT_EQ(maybe(name_extension("name.")), "");
  EXPECT_EQ(maybe(name_extension("README")), std::nullopt);
  EXPECT_EQ(maybe(name_extension(".txt")), std::nullopt);
  EXPECT_EQ(maybe(name_extension("..")), std::nullopt);
  EXPECT_EQ(maybe(name_extension("..txt")), "txt");
}

// The strict form gives no text for a final name that is not valid UTF-8, rather than altering it,
// and has nothing for a root. path_to_text instead replaces the stray 0xFF byte with U+FFFD and
// keeps the rest of the path.
TEST(PathText, StrictFinalNameRefusesNamesThatAreNotUnicode) {
  EXPECT_EQ(path_final_name_text("/data/\xff\xfe.txt"), std::nullopt);
  EXPECT_EQ(path_final_name_text("/data/\xe5\x8d\xb7\xe4\xb8\x80"), "卷一");
  EXPECT_EQ(path_final_name_text("/"), std::nullopt);
  // The lossy form replaces; the strict one falls back (the caller's choice of text).
  EXPECT_EQ(path_to_text("/data/a\xff" "b"), "/data/a\xEF\xBF\xBD" "b");
}

// A drive letter becomes its root by appending a colon and a backslash; the display name is built
// from the same letter.
TEST(PathText, WindowsDriveRoots) {
  EXPECT_EQ(windows_drive_root('C'), "C:\\");
  EXPECT_EQ(windows_drive_display_name('D'), "D 盘");
}

}  // namespace
}  // namespace quarn::os
