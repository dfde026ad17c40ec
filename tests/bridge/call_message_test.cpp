// The channel's wire form: a call's five fields, with a name that may hold the
// separator, the two modes, and the ids a page may send.
#include <gtest/gtest.h>

#include "shell/ipc/call_message.h"

namespace quarn::shell {
namespace {

TEST(CallMessage, SplitsTheFieldsAndKeepsTheRestAsTheName) {
  const auto m = read_call_message("abc\n12\nm\n{\"s\":\"x\\ny\"}\nplugin:a|b\nc\n");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->token, "abc");
  EXPECT_EQ(m->id, 12u);
  EXPECT_TRUE(m->marked);
  EXPECT_EQ(m->arguments, "{\"s\":\"x\\ny\"}");
  EXPECT_EQ(m->name, "plugin:a|b\nc\n");

  const auto plain = read_call_message("\n1\nj\n\n");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->token, "");
  EXPECT_FALSE(plain->marked);
  EXPECT_EQ(plain->arguments, "");
  EXPECT_EQ(plain->name, "");
}

TEST(CallMessage, RefusesMissingFieldsModesAndIdsAPageCannotHold) {
  const char* cases[] = {
      "", "get_app_version", "t\n1\nj\n{}", "t\n1\nj",                     // too few fields
      "t\n1\nx\n{}\nname", "t\n1\n\n{}\nname", "t\n1\njj\n{}\nname",        // modes
      "t\n\nj\n{}\nname", "t\n0\nj\n{}\nname", "t\n01\nj\n{}\nname",       // ids
      "t\n-1\nj\n{}\nname", "t\n+1\nj\n{}\nname", "t\n1.5\nj\n{}\nname", "t\n1e3\nj\n{}\nname",
      "t\n 1\nj\n{}\nname", "t\n9007199254740992\nj\n{}\nname", "t\n99999999999999999999\nj\n{}\nname",
  };
  for (const char* text : cases) EXPECT_FALSE(read_call_message(text)) << text;
  EXPECT_EQ(read_call_message("t\n9007199254740991\nj\n{}\nn")->id, 9007199254740991u);
}

}  // namespace
}  // namespace quarn::shell
