// Escaped lone surrogates in JSON text become U+FFFD, pairs and escaped
// backslashes stay, and the text keeps its length; ill-formed UTF-8 in the
// arguments becomes U+FFFD too.
#include <gtest/gtest.h>

#include "shell/ipc/call_arguments.h"
#include "shell/ipc/lone_surrogates.h"

namespace quarn::shell {
namespace {

TEST(LoneSurrogates, BecomeReplacementCharactersWherePairsAndOtherEscapesStay) {
  const struct {
    const char* json;
    const char* expected;
  } cases[] = {
      {R"("\ud800")", R"("\ufffd")"},
      {R"("\uDC00")", R"("\ufffd")"},
      {R"("a\ud800b\udc00c")", R"("a\ufffdb\ufffdc")"},
      {R"("\ud83d\ude00")", R"("\ud83d\ude00")"},                // a pair
      {R"("\ude00\ud83d")", R"("\ufffd\ufffd")"},                // in the wrong order
      {R"("\ud83d\ud83d\ude00")", R"("\ufffd\ud83d\ude00")"},    // a high before a pair
      {R"("\ud83d\\ude00")", R"("\ufffd\\ude00")"},              // the low is text after a backslash
      {R"("\\ud800")", R"("\\ud800")"},                          // an escaped backslash, then text
      {R"("\\\ud800")", R"("\\\ufffd")"},
      {R"({"\udc01":["\ud800",1]})", R"({"\ufffd":["\ufffd",1]})"},  // keys too
      {R"("\u00e9\u12")", R"("\u00e9\u12")"},                    // not surrogates; a broken escape stays
      {R"("\ud800)", R"("\ufffd)"},                              // cut short after the escape
      {R"("\ud8)", R"("\ud8)"},
      {"\"\\", "\"\\"},
  };
  for (const auto& c : cases) {
    std::string json = c.json;
    replace_lone_surrogate_escapes(json);
    EXPECT_EQ(json, c.expected) << c.json;
  }
}

TEST(LoneSurrogates, ArgumentsAreTakenWithReplacementCharacters) {
  // A lone high surrogate used to fail the whole call; a lone low one became
  // bytes that are not UTF-8.
  auto doc = parse_call_arguments("c", R"({"s":"a\ud800b\udc00c\ud83d\ude00"})");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(std::string((*doc)["s"].GetString(), (*doc)["s"].GetStringLength()),
            "a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xf0\x9f\x98\x80");
}

TEST(LoneSurrogates, IllFormedUtf8InArgumentsBecomesReplacementCharactersToo) {
  // A body of raw bytes reached the commands unchecked: a stray byte, a cut
  // sequence and an encoded surrogate, each U+FFFD per maximal subpart.
  auto doc = parse_call_arguments("c", "{\"s\":\"a\xFF" "b\xE4\xB8 c\xED\xA0\x80\",\"\xC3\":1}");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(std::string((*doc)["s"].GetString(), (*doc)["s"].GetStringLength()),
            "a\xef\xbf\xbd" "b\xef\xbf\xbd c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
  EXPECT_TRUE(doc->HasMember("\xef\xbf\xbd"));
}

}  // namespace
}  // namespace quarn::shell
