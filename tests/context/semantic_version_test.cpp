// Semantic versions: the grammar's edges and the precedence order.
#include <gtest/gtest.h>

#include "shell/context/semantic_version.h"

namespace quarn::shell {
namespace {

TEST(SemanticVersion, ParsesValidTexts) {
  struct Case {
    std::string_view text;
    SemanticVersion v;
  };
  // The largest case is the maximum of a 64-bit unsigned number, accepted without overflow.
  const Case cases[] = {
      {"1.0.18", {1, 0, 18, "", ""}},
      {"0.0.0", {0, 0, 0, "", ""}},
      {"1.2.3-rc.1", {1, 2, 3, "rc.1", ""}},
      {"1.2.3+build.5", {1, 2, 3, "", "build.5"}},
      {"1.2.3-alpha-1+001", {1, 2, 3, "alpha-1", "001"}},
      {"18446744073709551615.0.0", {18446744073709551615ULL, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    const auto v = parse_semantic_version(c.text);
    ASSERT_TRUE(v.ok()) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.v) << c.text;
    // to_string must give back the exact text, so parsing keeps every part, build metadata
    // included.
    EXPECT_EQ(to_string(*v), c.text);
  }
}

TEST(SemanticVersion, RefusesInvalidTexts) {
  // Refused: missing or extra components, a leading v or spaces, leading zeros in numbers, empty
  // or numeric-with-leading-zero pre-release identifiers, empty build metadata, characters outside
  // letters, digits and hyphens, and one past the 64-bit maximum.
  for (std::string_view text : {"", "1", "1.0", "1.0.", "v1.0.0", "01.0.0", "1.00.0", "1.0.018", " 1.0.0",
                                "1.0.0 ", "1.0.0-", "1.0.0-a..b", "1.0.0-01", "1.0.0+", "1.0.0+a_b",
                                "1.0.0-é", "1.0.x", "18446744073709551616.0.0", "1.0.0.0"}) {
    const auto v = parse_semantic_version(text);
    EXPECT_FALSE(v.ok()) << text;
    if (!v.ok()) {
      // Every refusal must carry a message.
      EXPECT_FALSE(v.error().empty()) << text;
    }
  }
}

TEST(SemanticVersion, PrecedenceFollowsTheStandardsExample) {
  // semver.org item 11, in ascending order.
  const char* ordered[] = {"1.0.0-alpha",      "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2",     "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.18",           "1.0.19",        "1.1.0",            "2.0.0"};
  // Only neighbours are compared; checking that b < a is false as well makes each step a strict
  // order, not just one direction.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = *parse_semantic_version(ordered[i]);
    const auto b = *parse_semantic_version(ordered[i + 1]);
    EXPECT_LT(a, b) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_FALSE(b < a) << ordered[i + 1] << " < " << ordered[i];
  }
  // Build metadata plays no part in precedence, so versions differing only after '+' compare
  // equal.
  EXPECT_EQ(compare_precedence(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")),
            std::strong_ordering::equal);
}

}  // namespace
}  // namespace quarn::shell
