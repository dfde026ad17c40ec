// The channel's wire form: a call's four fields, with a name that may hold the
// separator, and the ids a page may send.
#include <gtest/gtest.h>

#include "shell/ipc/call_message.h"

namespace quarn::shell {
namespace {

TEST(CallMessage, SplitsTheFieldsAndKeepsTheRestAsTheName) {
  const auto m = read_call_message("abc\n12\n{\"s\":\"x\\ny\"}\nplugin:a|b\nc\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->token, "abc");
  EXPECT_EQ(m->id, 12u);
  EXPECT_EQ(m->arguments, "{\"s\":\"x\\ny\"}");
  EXPECT_EQ(m->name, "plugin:a|b\nc\n");

  const auto empty = read_call_message("\n\n\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->token, "");
  EXPECT_EQ(empty->id, 0u);  // no id: nothing can be handed over
  EXPECT_EQ(empty->arguments, "");
  EXPECT_EQ(empty->name, "");
}

TEST(CallMessage, RefusesTooFewFields) {
  for (const char* text : {"", "get_app_version", "t\n1\nname", "t\n1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_call_message(text));
  }
}

TEST(CallMessage, TakesOnlyExactPositiveIdsAPageCanHold) {
  const struct {
    const char* id;
    std::optional<std::uint64_t> expected;
  } cases[] = {
      {"1", 1},
      {"9007199254740991", 9007199254740991u},
      {"9007199254740992", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0", std::nullopt},
      {"01", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto m = read_call_message(std::string("t\n") + c.id + "\n{}\nname");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, c.expected);
  }
}

}  // namespace
}  // namespace quarn::shell
