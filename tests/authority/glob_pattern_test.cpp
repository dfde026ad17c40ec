// Glob patterns of labels and scope entries, and the stop a bad label causes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/authority/glob_pattern.h"
#include "shell/context/window_label_patterns.h"
#include "shell/context/context_stops.h"

namespace quarn::shell {
namespace {

// Checks GlobPattern, the compiled wildcard matcher. compile() returns either a pattern or a
// syntax error with a position, and matches() tests a whole text. Matching is case-sensitive and
// anchored at both ends. "*" and "?" stay inside one "/"-separated component, and "?" takes one
// UTF-8 character. Classes accept ranges, "!" negation and a leading "]". A "**" that is its own
// component spans any number of components, including none. glob_escape and compile_window_labels
// are checked on top of the same compiler.
TEST(GlobPatternTest, Matches) {
  struct Case {
    std::string pattern, text;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"skill-*", "skill-share", true},
      {"skill-*", "skill-", true},
      {"skill-*", "skill/share", false},  // "*" stays inside one component
      {"*-player", "help-video-player", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"no?e", "node", true},
      {"n?e", "nöe", true},  // one character, two bytes
      {"no?e", "noe", false},
      {"[mn]ain", "nain", true},
      {"[!mn]ain", "main", false},
      {"[a-c]x", "bx", true},
      {"[a-c]x", "dx", false},
      {"[]]", "]", true},
      {"/data/**", "/data", true},
      {"/data/**", "/data/a/b/c", true},
      {"/data/**", "/database", false},
      {"/data/**", "/other/data/x", false},
      {"/a/**/z", "/a/z", true},
      {"/a/**/z", "/a/b/c/z", true},
      {"/a/**/z", "/a/b/c/y", false},
      {"/a/*/z", "/a/b/c/z", false},
      {"**", "anything/at/all", true},
      {"/d[*]r/**", "/d*r/x", true},
      {"/d[*]r/**", "/dxr/x", false},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " vs " << c.text;
  }
}

// Positions are 0-based byte offsets. In "main[" the "[" is at 4, and in "a/b**" the "**" starts
// at 3.
TEST(GlobPatternTest, SyntaxErrorsNameThePosition) {
  struct Case {
    std::string pattern, error;
  };
  const std::vector<Case> cases = {
      {"main[", "Pattern syntax error near position 4: unclosed character class"},
      {"[z-a]", "Pattern syntax error near position 0: invalid range pattern"},
      {"a/b**", "Pattern syntax error near position 3: recursive wildcards must form a single path component"},
      {"***", "Pattern syntax error near position 0: wildcards are either regular `*` or recursive `**`"},
  };
  for (const auto& c : cases) {
    const auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern.error(), c.error);
  }
}

TEST(GlobPatternTest, EscapedFolderNamesMatchOnlyThemselves) {
  // glob_escape makes "[", "]", "*" and "?" literal, so the escaped folder name matches only
  // itself and not "a1xy".
  const auto pattern = GlobPattern::compile(glob_escape("/home/a[1]*?") + "/**");
  ASSERT_TRUE(pattern.ok());
  EXPECT_TRUE(pattern->matches("/home/a[1]*?/file"));
  EXPECT_FALSE(pattern->matches("/home/a1xy/file"));
}

TEST(WindowLabelPatternsTest, ALabelThatDoesNotCompileStopsTheContextBuild) {
  // The location is captured once so the stop message can be checked for the caller's file name.
  const auto where = std::source_location::current();
  EXPECT_EQ(compile_window_labels({"main", "notebook"}, where).size(), 2u);
  // compile_window_labels signals a bad label by throwing ContextBuildStop, not by returning an
  // error; FAIL is reached only if nothing was thrown.
  try {
    compile_window_labels({"main", "bad[label"}, where);
    FAIL() << "no stop";
  } catch (const ContextBuildStop& stop) {
    const std::string message = stop.what();
    EXPECT_NE(message.find("unclosed character class"), std::string::npos) << message;
    EXPECT_NE(message.find(where.file_name()), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace quarn::shell
