// The two halves of large transfers that need no web view: decoding a string
// answer for the page, and putting framed string arguments back in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "shell/ipc/call_arguments.h"
#include "shell/ipc/framed_arguments.h"
#include "shell/ipc/framed_body.h"
#include "shell/ipc/string_answer.h"

namespace quarn::shell {
namespace {

std::optional<std::string> decode(const std::string& json) {
  std::string out(json.size(), '\0');
  const auto size = decode_string_answer(json, out.data());
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

// Produces a quoted JSON string for the round trip. The explicit length keeps every byte of text,
// including any NUL.
std::string write_json(const std::string& text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return buffer.GetString();
}

TEST(StringAnswer, DecodesWhatJsonMeans) {
  const struct {
    const char* json;
    const char* text;
  } cases[] = {
      {R"("")", ""},
      {R"(  "plain"  )", "plain"},
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u781a\ud83d\ude00")", "\xc3\xa9\xe7\xa0\x9a\xf0\x9f\x98\x80"},
      {"\"raw \xc3\xa9 \xe7\xa0\x9a \xf0\x9f\x98\x80\"", "raw \xc3\xa9 \xe7\xa0\x9a \xf0\x9f\x98\x80"},
      // Surrogates without their partner become U+FFFD.
      {R"("\ud800")", "\xef\xbf\xbd"},
      {R"("\udc00")", "\xef\xbf\xbd"},
      {R"("\ud800\u0041")", "\xef\xbf\xbd" "A"},
      {R"("\ude00\ud83d\ude00\ud83d")", "\xef\xbf\xbd\xf0\x9f\x98\x80\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.json), std::string(c.text)) << c.json;
}

TEST(StringAnswer, RefusesWhatCannotTravelAsUtf8Text) {
  const char* cases[] = {
      "null", "{\"a\":1}", "\"unterminated", "\"a\" \"b\"", "\"a\"x",  // not one string
      "\"tab\there\"", "\"bad \\x escape\"", "\"\\u12\"", "\"\\u00zz\"",  // invalid JSON
      "\"nul \\u0000\"",                                                  // a NUL
      "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe7\xa0\"", "\"\x80\"",  // bad UTF-8
  };
  for (const char* json : cases) EXPECT_EQ(decode(json), std::nullopt) << json;
}

TEST(StringAnswer, LongTextsWithSpecialsAtEveryOffsetRoundTrip) {
  // Specials land on every position of the 16-byte steps, and at the very end.
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    // Runs of 0 to 36 'a's shift each special along. At i = 0 a quote sits at offset 0, at i = 1
    // U+2028 follows one 'a', and at i = 2 a newline and backslash follow two.
    text += std::string(static_cast<std::size_t>(i % 37), 'a');
    text += (i % 3 == 0) ? "\"" : (i % 3 == 1) ? "\xe2\x80\xa8" : "\n\\";
  }
  EXPECT_EQ(decode(write_json(text)), text);
  // Dropping the last byte removes the closing quote, so the same long text must now be refused as
  // unterminated.
  const std::string truncated = write_json(text).substr(0, write_json(text).size() - 1);
  EXPECT_EQ(decode(truncated), std::nullopt);
}

// ---- framed arguments ----------------------------------------------------------

rapidjson::Document framed(const std::string& skeleton) {
  auto parsed = parse_call_arguments("c", skeleton);
  EXPECT_TRUE(parsed) << parsed.error();
  return std::move(*parsed);
}

std::string dump(const rapidjson::Document& doc) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return buffer.GetString();
}

// The reader holds a reference to parts, so the vector must outlive it. An index past the end
// returns false without calling use.
PartReader parts_of(const std::vector<std::string>& parts) {
  return [&parts](std::size_t index, const std::function<void(std::string_view)>& use) {
    if (index >= parts.size()) return false;
    use(parts[index]);
    return true;
  };
}

TEST(FramedArguments, PartsGoBackWhereTheyWereTakenOut) {
  const std::vector<std::string> parts = {"first part", std::string("nul\0inside", 10)};
  auto doc = framed(R"({"a":"\u00001","b":[1,"\u00000",{"c":"\u0000\u0000kept"}],"\u00000":"\u0000\u00001"})");
  ASSERT_TRUE(restore_framed_strings("c", doc, parts_of(parts), "malformed"));
  EXPECT_EQ(dump(doc),
            R"({"a":"nul\u0000inside","b":[1,"first part",{"c":"\u0000kept"}],"\u00000":"\u00001"})");
}

TEST(FramedArguments, MarkersThatNameNoPartAreMalformed) {
  const std::vector<std::string> parts = {"only"};
  // No marker here names an existing part: index 1 with a single part, no digits, a letter, a
  // leading zero, a sign, and a number far past the end.
  for (const char* skeleton : {R"({"a":"\u00001"})", R"({"a":"\u0000"})", R"({"a":"\u0000x"})",
                               R"({"a":"\u000001"})", R"(["\u0000-1"])", R"("\u00009999999999")"}) {
    auto doc = framed(skeleton);
    // The last argument is the error text returned on failure, which the next check compares
    // against.
    const Status restored = restore_framed_strings("c", doc, parts_of(parts), "malformed");
    ASSERT_FALSE(restored) << skeleton;
    EXPECT_EQ(restored.error(), "malformed") << skeleton;
  }
}

// ---- framed request bodies --------------------------------------------------

// Counts are UTF-16 units: U+00E9 is 1 unit in 2 bytes, U+781A 1 in 3, U+1F600 2 in 4.
TEST(FramedBody, SplitsByUtf16CountsAcrossEveryWidth) {
  const std::string mixed = "ab\xc3\xa9\xe7\xa0\x9a\xf0\x9f\x98\x80" + std::string(20, 'z');  // 26 units
  const std::string ascii(40, 'q');
  const std::string body = "11 26 40\n[\"\\u0000\xc3\xa9\"]" + mixed + ascii;
  const auto split = split_framed_body(body, 4);
  ASSERT_TRUE(split);
  EXPECT_EQ(split->skeleton, "[\"\\u0000\xc3\xa9\"]");
  ASSERT_EQ(split->parts.size(), 2u);
  EXPECT_EQ(split->parts[0], mixed);
  EXPECT_EQ(split->parts[1], ascii);

  // No parts: a large skeleton with marked strings of the page's own.
  const std::string skeleton = R"(["\u0000\u0000a"])";
  // The byte size from to_string works as the unit count only because this skeleton is all ASCII.
  const std::string bare_body = std::to_string(skeleton.size()) + "\n" + skeleton;
  const auto bare = split_framed_body(bare_body, 4);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->skeleton, skeleton);
  // With no part counts, the skeleton's own doubled-NUL string comes back unchanged and nothing is
  // split off.
  EXPECT_TRUE(bare->parts.empty());
}

TEST(FramedBody, RefusesCountsThatDoNotFitTheText) {
  // 4 + 2 + 4 units, because the emoji is a surrogate pair.
  const std::string part = "abcd\xf0\x9f\x98\x80" "efgh";  // 10 units
  const struct {
    const char* why;
    std::string body;
  } cases[] = {
      {"no head line", "2 10 {}" + part},
      {"skeleton too long", "3\n{}"},
      {"empty head", "\n{}" + part},
      {"bad number", "2 1x\n{}" + part},
      {"leading zero", "2 010\n{}" + part},
      {"double space", "2  10\n{}" + part},
      {"huge number", "2 99999999999\n{}" + part},
      {"part too short", "2 3\n{}abc"},
      {"body too short", "2 11\n{}" + part},
      {"body too long", "2 10\n{}" + part + "x"},
      {"ends inside a pair", "2 5\n{}abcd\xf0\x9f\x98\x80"},
      {"ends inside a sequence", "2 4\n{}abc\xc3"},
      {"bad continuation", "2 4\n{}abc\xc3("},
      {"overlong", "2 4\n{}abc\xc0\xaf"},
      {"surrogate", "2 4\n{}abc\xed\xa0\x80"},
      {"past U+10FFFF", "2 5\n{}abc\xf4\x90\x80\x80"},
      {"stray continuation", "2 4\n{}abc\x80"},
  };
  // Each row must be refused whole. A count that stops inside a character or leaves bytes over
  // fails the body; it never yields a shorter part.
  for (const auto& c : cases) EXPECT_EQ(split_framed_body(c.body, 4), std::nullopt) << c.why;
}

}  // namespace
}  // namespace quarn::shell
