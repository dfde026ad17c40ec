// The allow-list, the naming fallbacks and the records' JSON text.
#include "host/src/commands/import_records.h"
#include "host/src/commands/json_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quarn::commands {
namespace {

using os::PathStyle;
using Json = nlohmann::ordered_json;

// Collects the keys in iteration order. Because `Json` is `ordered_json`, that order is the order
// in which the parsed text listed them, so the vector shows the order the writer emitted the keys.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The loop upper-cases each entry by shifting it from the 'a'–'z' range to 'A'–'Z'. Only
// lower-case ASCII letters map correctly this way, so an entry holding any other character would
// not become its upper-case form. Every upper-cased path must still count as text-like.
TEST(TextFileAllowList, TwentyNineLowerCaseEntriesInStoredOrder) {
  ASSERT_EQ(TEXT_FILE_EXTENSIONS.size(), 29u);
  EXPECT_EQ(TEXT_FILE_EXTENSIONS.front(), "txt");
  EXPECT_EQ(TEXT_FILE_EXTENSIONS[13], "html");
  EXPECT_EQ(TEXT_FILE_EXTENSIONS.back(), "rtf");
  for (std::string_view entry : TEXT_FILE_EXTENSIONS) {
    std::string upper(entry);
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_TRUE(is_text_like_path("/x/a." + upper)) << upper;
  }
}

TEST(TextFileAllowList, IsTextLikePath) {
  struct Case {
    const char* path;
    bool text_like;
    // Defaults to POSIX, so only the Windows rows give a style. The last row shows that, under
    // POSIX rules, backslashes are ordinary name characters.
    PathStyle style = PathStyle::posix;
  } cases[] = {
      {"Notes.TXT", true},
      {"a.Md", true},
      {"index.HTML", true},
      {"main.C", true},
      {"/data/卷一/第一章.markdown", true},
      {"/data/a.tar.txt", true},
      {"\xff\xfe.txt", true},  // only the extension has to be Unicode
      {"/data/notes.txt/", true},
      {"/data/notes.txt/.", true},
      {"file.cc", false},
      {"notes.txt.bak", false},
      {"photo.png", false},
      {"README", false},
      {".txt", false},
      {".md", false},
      {"name.", false},
      {"/data/a.txt/..", false},
      {"/", false},
      {".", false},
      {"", false},
      {"a.\xff\xfe", false},
      {"a.ｔｘｔ", false},        // full-width letters are not ASCII
      {"a.T\xC3\x9DT", false},    // a non-ASCII capital is not folded
      {"a.\xC4\xB0NI", false},    // nor the dotted capital I
      {"C:\\notes\\a.TXT", true, PathStyle::windows},
      {"C:\\", false, PathStyle::windows},
      {"C:\\x.md\\..", false, PathStyle::windows},
      {"C:\\dir\\a.md", true},  // one POSIX name that ends in ".md"
  };
  // The rows show that only the final name counts. Trailing "/" and "/." still end in "notes.txt",
  // so they are text-like; "/.." is not. Names that are only an extension, or end in a bare dot,
  // do not count. Case folding applies to ASCII letters only.
  for (const Case& c : cases) {
    EXPECT_EQ(is_text_like_path(c.path, c.style), c.text_like) << c.path;
  }
}

// Where no Unicode final name exists ("/", "C:\", a path ending in ".."), the browser name is the
// whole path. A bad byte is replaced with the three-byte replacement sequence. The root name falls
// back to a fixed label instead, and a trailing slash is ignored. The file name falls back to
// "untitled".
TEST(ImportNames, FallbacksWhereThereIsNoUnicodeFinalName) {
  EXPECT_EQ(browser_current_name("C:\\", PathStyle::windows), "C:\\");
  EXPECT_EQ(browser_current_name("D:\\Books\\卷一", PathStyle::windows), "卷一");
  EXPECT_EQ(browser_current_name("/"), "/");
  EXPECT_EQ(browser_current_name("/data/x/.."), "/data/x/..");
  EXPECT_EQ(browser_current_name("/data/a\xff"), "/data/a\xEF\xBF\xBD");
  EXPECT_EQ(imported_root_name("C:\\", PathStyle::windows), "导入文件夹");
  EXPECT_EQ(imported_root_name("/"), "导入文件夹");
  EXPECT_EQ(imported_root_name("/data/a\xff"), "导入文件夹");
  EXPECT_EQ(imported_root_name("/data/小说/"), "小说");
  EXPECT_EQ(imported_file_name("/data/\xff.txt"), "untitled");
  EXPECT_EQ(imported_file_name("/data/NOTES.TXT"), "NOTES.TXT");
}

TEST(ImportRecordsJson, BrowserPayloadKeysInOrderAndNullableParent) {
  ImportBrowserPayload payload;
  payload.current_path = "C:\\";
  payload.current_name = "C:\\";
  payload.roots = {{"C:\\", "C 盘"}};
  payload.files = {{"C:\\a.txt", "a.txt", true}};
  const Json json = Json::parse(to_json(payload));
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{"current_path", "current_name", "parent_path", "shortcuts",
                                                     "roots", "directories", "files"}));
  // `parent_path` was never set, so it is written as JSON null rather than omitted. The test then
  // sets it to "" to show that an empty string stays distinct from null.
  EXPECT_TRUE(json["parent_path"].is_null());
  EXPECT_TRUE(json["shortcuts"].is_array());
  EXPECT_TRUE(json["directories"].is_array());
  EXPECT_EQ(keys_of(json["roots"][0]), (std::vector<std::string>{"path", "name"}));
  EXPECT_EQ(keys_of(json["files"][0]), (std::vector<std::string>{"path", "name", "is_text_like"}));
  EXPECT_EQ(json["files"][0]["is_text_like"], true);

  payload.parent_path = "";
  EXPECT_EQ(Json::parse(to_json(payload))["parent_path"], "");
}

TEST(ImportRecordsJson, TextRecordsRoundTripEveryCharacter) {
  std::string content = "line \"one\"\\\r\n\ttab\b\f";
  // Added with `push_back` because a C string literal would end at the NUL, and the NUL would
  // never reach the text.
  content.push_back('\0');
  content += "\x01\x1f\x7f 卷一 \xEF\xBF\xBD \xEF\xBB\xBF \xE2\x80\xA8 end";
  content += std::string(100, 'x') + "\"" + std::string(17, 'y') + "\n";
  ImportedFolderPayload folder{"小说", {{"Sub/a.txt", "a.txt", content}, {"b.md", "b.md", ""}}};
  const Json json = Json::parse(to_json(folder));
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{"root_name", "files"}));
  ASSERT_EQ(json["files"].size(), 2u);
  EXPECT_EQ(keys_of(json["files"][0]), (std::vector<std::string>{"relative_path", "name", "content"}));
  EXPECT_EQ(json["files"][0]["content"].get<std::string>(), content);
  EXPECT_EQ(json["files"][1]["content"], "");

  // Empty collections produce compact text with no whitespace, so the exact strings can be
  // compared.
  EXPECT_EQ(to_json(std::vector<ImportedTextRecord>{}), "[]");
  EXPECT_EQ(to_json(ImportedFolderPayload{"x", {}}), R"({"root_name":"x","files":[]})");
}

// Also the measured size, and the writing in place that must stop exactly there:
// records written side by side on several threads would otherwise overlap; and
// the escaping backwards that moves a text up within one buffer.
TEST(ImportRecordsJson, EscapesAtEveryPositionOfLongTexts) {
  // Characters that JSON must escape are mixed with ones it need not escape ('a', 0x7f). Each test
  // text therefore grows by a different amount, or not at all.
  const char specials[] = {'"', '\\', '\n', '\b', '\x01', '\x1f', 'a', '\x7f'};
  for (std::size_t length = 0; length < 80; ++length) {
    for (char special : specials) {
      // The special character is placed every 7 positions. A tab 33 further on adds a second
      // escape at a varying distance from the first.
      for (std::size_t at = 0; at < length; at += 7) {
        std::string text(length, 'x');
        text[at] = special;
        if (at + 33 < length) text[at + 33] = '\t';
        std::string escaped;
        append_json_escaped(escaped, text);
        ASSERT_EQ(nlohmann::json::parse('"' + escaped + '"').get<std::string>(), text) << length << " " << at;
        // The measured size must equal the appended length exactly. Any space reserved from this
        // measure would otherwise be too short or leave a gap.
        ASSERT_EQ(json_escaped_size(text), escaped.size()) << length << " " << at;
        // Forty '#' sentinels follow the room for the text. `write_json_escaped` must return the
        // size it wrote and leave every sentinel untouched.
        std::string in_place(escaped.size() + 40, '#');
        ASSERT_EQ(write_json_escaped(in_place.data(), text), escaped.size());
        ASSERT_EQ(in_place, escaped + std::string(40, '#')) << length << " " << at;
        // Moved up from where it was read, by nothing or more, within one buffer.
        for (std::size_t up : {0, 1, 5, 40}) {
          // Two guard bytes, then the text, then room equal to `up` plus the growth from escaping
          // plus two more guards. For example, length 10 with one '"' escapes to 12 bytes; with up
          // 5 the tail is 5+2+2 = 9. The output then spans offsets 7 to 18, and offsets 19–20
          // remain "##".
          std::string buffer = "##" + text + std::string(up + escaped.size() - text.size() + 2, '#');
          // The destination starts `up` bytes after the source inside the same buffer, so the
          // regions overlap. Source bytes must not be overwritten before they are read. With up 0
          // both start at the same byte.
          move_json_escaped(buffer.data() + 2 + up, std::string_view(buffer).substr(2, length), escaped.size());
          ASSERT_EQ(buffer.substr(2 + up), escaped + "##") << length << " " << at << " " << up;
          // The leading guard proves nothing was written below the source.
          ASSERT_EQ(buffer.substr(0, 2), "##");
        }
      }
    }
  }
}

// Specials side by side and in every chunk, moved up by little and by much.
TEST(ImportRecordsJson, DenseEscapesMoveUpInPlace) {
  const char alphabet[] = {'"', '\\', '\n', '\x01', 'a', 'b', '\xe7', '\xa0', '\x9a', '\t'};
  // A fixed seed makes the pseudo-random texts identical on every run. Taking bits from 16 up
  // avoids the short cycles of this generator's low bits.
  unsigned state = 7;
  // The lengths sit on both sides of 32 and at multiples of it. Long runs of specials therefore
  // cross those boundaries.
  for (std::size_t length : {31u, 32u, 33u, 64u, 200u, 1000u}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      text.push_back(alphabet[(state >> 16) % sizeof alphabet]);
    }
    std::string escaped;
    append_json_escaped(escaped, text);
    for (std::size_t up : {0u, 3u, 100u}) {
      // No guard bytes here. The room is exactly `up` plus the growth, so the escaped text must
      // end at the buffer's last byte.
      std::string buffer = text + std::string(up + escaped.size() - text.size(), '#');
      move_json_escaped(buffer.data() + up, std::string_view(buffer).substr(0, length), escaped.size());
      ASSERT_EQ(buffer.substr(up), escaped) << length << " " << up;
    }
  }
}

}  // namespace
}  // namespace quarn::commands
