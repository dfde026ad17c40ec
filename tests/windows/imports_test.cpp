// The import commands with what only Windows has: drive roots, "\" joins under
// paths the page sent with "/", USERPROFILE and its shortcut folders, and the
// system's own error texts for files other programs hold open.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/src/commands/import_browser.h"
#include "host/src/commands/import_commands.h"
#include "host/src/commands/import_records.h"
#include "os/io_error.h"
#include "tests/windows/win_support.h"

namespace quarn::testing {
namespace {

using commands::browse_import_directory;
using Json = nlohmann::json;

// Turns both outcomes of the browse command into one JSON value. An error becomes a JSON string
// and a success is the parsed listing, so a test can check `is_object()` or compare directly
// against `Json("...")`.
Json browse(const std::optional<std::string>& path) {
  auto answer = browse_import_directory(path);
  if (!answer) return Json(answer.error());
  return Json::parse(*answer);
}

// Collects each entry's "name" field in the order the command returned them, so a test can check
// the order too.
std::vector<std::string> names_of(const Json& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry["name"]);
  return names;
}

// Each root must be exactly three characters, a letter followed by ":\", and its display name is
// that letter, a space and a fixed suffix.
TEST(WindowsBrowse, DriveRootsAreLettersWithTheirDisplayNames) {
  const auto roots = commands::list_drive_roots();
  ASSERT_FALSE(roots.empty());
  bool found_c = false;
  char previous = 0;
  for (const auto& root : roots) {
    ASSERT_EQ(root.path.size(), 3u) << root.path;
    EXPECT_EQ(root.path.substr(1), ":\\");
    EXPECT_EQ(root.name, std::string(1, root.path[0]) + " 盘");
    // `previous` starts at 0, so the first letter always passes. The strict comparison also rules
    // out a drive listed twice.
    EXPECT_GT(root.path[0], previous);  // letter order
    previous = root.path[0];
    found_c = found_c || root.path == "C:\\";
  }
  EXPECT_TRUE(found_c);
}

// A drive root has no last component, so its current name is the whole root and its parent is
// null. Entries are joined as "C:\name", not "C:\\name".
TEST(WindowsBrowse, ADriveRootHasNoParentAndJoinsWithoutASecondSeparator) {
  const Json root = browse("C:\\");
  ASSERT_TRUE(root.is_object()) << root;
  EXPECT_EQ(root["current_path"], "C:\\");
  EXPECT_EQ(root["current_name"], "C:\\");
  EXPECT_TRUE(root["parent_path"].is_null());
  bool windows_folder = false;
  for (const auto& entry : root["directories"]) {
    const std::string path = entry["path"];
    EXPECT_EQ(path, "C:\\" + entry["name"].get<std::string>());
    // The folder's stored case differs between systems, so both spellings count.
    windows_folder = windows_folder || entry["name"].get<std::string>() == "windows" ||
                     entry["name"].get<std::string>() == "Windows";
  }
  EXPECT_TRUE(windows_folder);
  EXPECT_EQ(Json::parse(*browse_import_directory("C:\\windows"))["parent_path"], "C:\\");
}

// The page may send "/" paths. The listing echoes the path unchanged, and each entry adds a
// backslash, giving mixed separators such as ".../Data\Sub".
TEST(WindowsBrowse, AFolderSentWithSlashesKeepsThemAndEntriesJoinWithABackslash) {
  TempFolder tree;
  tree.folder("Data\\Sub");
  tree.file("Data\\b.txt");
  tree.file("Data\\A.md");
  tree.file("Data\\c.TXT");
  tree.file("Data\\photo.png");
  std::string slashed = tree.text("Data");
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  const Json listing = browse(slashed);
  ASSERT_TRUE(listing.is_object()) << listing;
  EXPECT_EQ(listing["current_path"], slashed);
  EXPECT_EQ(listing["current_name"], "Data");
  ASSERT_EQ(listing["directories"].size(), 1u);
  EXPECT_EQ(listing["directories"][0]["path"], slashed + "\\Sub");
  // Expected order: 'A' (65) < 'b' (98) < 'c' (99) < 'p' (112). Only the folder goes into
  // "directories".
  EXPECT_EQ(names_of(listing["files"]), (std::vector<std::string>{"A.md", "b.txt", "c.TXT", "photo.png"}));
  EXPECT_EQ(listing["files"][3]["is_text_like"], false);
  // "c.TXT" counts as text despite its upper-case extension, and "photo.png" does not.
  EXPECT_EQ(listing["files"][2]["is_text_like"], true);
}

// Shortcuts are listed only for shortcut folders that exist as folders under the profile. The file
// named "Pictures" is skipped.
TEST(WindowsBrowse, TheProfileFolderIsUserprofileWithItsShortcutFolders) {
  TempFolder profile;
  profile.folder("Desktop");
  profile.folder("Documents");
  profile.file("Pictures");  // a file of that name is no shortcut
  {
    // The braces end this variable's scope before the loop below sets its own values.
    const ScopedVariable user_profile(L"USERPROFILE", to_wide(profile.text()));
    const Json start = browse(std::nullopt);
    ASSERT_TRUE(start.is_object()) << start;
    EXPECT_EQ(start["current_path"], profile.text());
    EXPECT_EQ(names_of(start["shortcuts"]), (std::vector<std::string>{"桌面", "文档"}));
    EXPECT_EQ(start["shortcuts"][0]["path"], profile.text() + "\\Desktop");
    EXPECT_EQ(start["shortcuts"][1]["path"], profile.text() + "\\Documents");
  }
  // `nullopt` leaves USERPROFILE unset, and `L""` sets it to empty. Both must fall back to the
  // working folder with no shortcuts.
  for (const std::optional<std::wstring>& unset : {std::optional<std::wstring>(), std::optional<std::wstring>(L"")}) {
    const ScopedVariable user_profile(L"USERPROFILE", unset);
    wchar_t working[MAX_PATH + 1];
    // When the path fits, the returned length excludes the terminator, so it bounds the view
    // exactly.
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, working);
    const Json start = browse(std::nullopt);
    ASSERT_TRUE(start.is_object()) << start;
    EXPECT_EQ(start["current_path"], from_wide(std::wstring_view(working, length)));
    EXPECT_TRUE(start["shortcuts"].empty());
  }
}

// A missing folder and an empty path share one error text. An existing file gets a different one;
// `tree.file` returns the path it made.
TEST(WindowsBrowse, MissingFoldersAndFilesAnswerTheirTexts) {
  TempFolder tree;
  EXPECT_EQ(browse(tree.text("missing")), Json("目录不存在"));
  EXPECT_EQ(browse(""), Json("目录不存在"));
  EXPECT_EQ(browse(tree.file("a.txt")), Json("目标不是文件夹"));
}

// Relative paths join components with "/" at every depth. The .png is skipped as non-text. The
// sort makes the check independent of walk order: "Sub/..." comes first because 'S' (83) < 'a'
// (97).
TEST(WindowsImport, RelativePathsUseSlashesWhateverTheSystemSeparator) {
  TempFolder tree;
  tree.file("Book\\a.txt", "one");
  tree.file("Book\\Sub\\Deeper\\c.md", "two");
  tree.file("Book\\Sub\\b.png", "skipped");
  auto answer = commands::import_folder_text_files_from_path(tree.text("Book"));
  ASSERT_TRUE(answer) << answer.error();
  const Json folder = Json::parse(*answer);
  EXPECT_EQ(folder["root_name"], "Book");
  std::vector<std::string> relative;
  for (const auto& file : folder["files"]) relative.push_back(file["relative_path"]);
  std::sort(relative.begin(), relative.end());
  EXPECT_EQ(relative, (std::vector<std::string>{"Sub/Deeper/c.md", "a.txt"}));
  // A drive root has no final name.
  EXPECT_EQ(commands::imported_root_name("C:\\"), "导入文件夹");
}

// Share mode 0 makes every other open of the file fail with a sharing violation while `held` is
// open.
TEST(WindowsImport, AFileAnotherProgramHoldsIsTheSystemsSharingViolation) {
  TempFolder tree;
  const std::string path = tree.file("held.txt", "text");
  const HANDLE held = CreateFileW(to_wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const auto answer = commands::import_text_files_from_paths({path});
  // The handle is closed before the assertions, so an early return from a failed ASSERT cannot
  // leave the file held.
  CloseHandle(held);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "读取文件失败: " + os::io_error_text(ERROR_SHARING_VIOLATION));

  // With the handle gone the same import succeeds, which shows the failed attempt left nothing
  // behind.
  const auto again = commands::import_text_files_from_paths({path});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(Json::parse(*again)[0]["content"], "text");
}

TEST(WindowsImport, FoldersDeeperThanMaxPathAreListedAndRead) {
  TempFolder tree;
  std::string relative = "Book";
  while (tree.text(relative).size() < 320) relative += "\\第" + std::to_string(relative.size()) + "章的一个很长的文件夹名字";
  // Made through the verbatim form: the ordinary one stops at MAX_PATH.
  const std::wstring deep = L"\\\\?\\" + to_wide(tree.text(relative));
  // Both the folders and the file are created through the "\\?\" spelling. The imports below get
  // the ordinary spelling and must reach the long path on their own.
  std::filesystem::create_directories(deep);
  std::ofstream(std::filesystem::path(deep + L"\\notes.md"), std::ios::binary) << "deep";
  const std::string deep_file = tree.text(relative + "\\notes.md");
  // Over 300 characters is well past MAX_PATH (260).
  ASSERT_GT(deep_file.size(), 300u);

  auto folder = commands::import_folder_text_files_from_path(tree.text("Book"));
  ASSERT_TRUE(folder) << folder.error();
  const Json answer = Json::parse(*folder);
  ASSERT_EQ(answer["files"].size(), 1u);
  EXPECT_EQ(answer["files"][0]["content"], "deep");
  auto file = commands::import_text_files_from_paths({deep_file});
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(Json::parse(*file)[0]["name"], "notes.md");
  // The error_code overload keeps a failed cleanup from throwing at the end of the test.
  std::error_code ignored;
  std::filesystem::remove_all(L"\\\\?\\" + to_wide(tree.text("Book")), ignored);
}

}  // namespace
}  // namespace quarn::testing
