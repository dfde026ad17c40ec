// The "path" group: the path rules, base folders by number, argument errors.
#include <gtest/gtest.h>

#include <glib.h>

#include "os/base_folder.h"
#include "shell/groups/builtin_groups.h"
#include "shell/groups/page_path.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"

namespace quarn::shell {
namespace {

using quarn::testing::call_group;
using quarn::testing::FakeWindow;

TEST(PagePath, FollowsTheUsualPosixRules) {
  struct Case {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* extname;
    const char* normalized;
  };
  // Trailing slashes are ignored ("/a/b/" gives dirname /a and basename b). Only the last dot
  // starts the extension (.gz), and a leading dot is none (".profile"). "a//b/../c/./d" keeps its
  // raw dirname but normalizes to a/c/d. ".." at the root stays at the root, so "/../a" becomes
  // /a.
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt", "/a/b/c.txt"},
      {"/a/b/", "/a", "b", "", "/a/b"},
      {"a.tar.gz", ".", "a.tar.gz", ".gz", "a.tar.gz"},
      {".profile", ".", ".profile", "", ".profile"},
      {"name.", ".", "name.", ".", "name."},
      {"/", "/", "", "", "/"},
      {"", ".", "", "", "."},
      {"/x", "/", "x", "", "/x"},
      {"a//b/../c/./d", "a//b/../c/.", "d", "", "a/c/d"},
      {"../..", "..", "..", "", "../.."},
      {"/../a", "/..", "a", "", "/a"},
      {"文档/草稿.md", "文档", "草稿.md", ".md", "文档/草稿.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(page_path::dirname(c.path), c.dirname);
    EXPECT_EQ(page_path::basename(c.path), c.basename);
    EXPECT_EQ(page_path::extname(c.path), c.extname);
    EXPECT_EQ(page_path::normalize(c.path), c.normalized);
  }
  // The suffix is stripped only when something is left, so ".txt" with ext ".txt" stays ".txt".
  EXPECT_EQ(page_path::basename("/a/c.txt", ".txt"), "c");
  EXPECT_EQ(page_path::basename("/a/.txt", ".txt"), ".txt");
  // Empty parts are skipped and "/b/" does not restart the join: a, then b, then ../c leaves a/c.
  // No parts give ".".
  EXPECT_EQ(page_path::join({"a", "", "/b/", "../c"}), "a/c");
  EXPECT_EQ(page_path::join({}), ".");
  // resolve restarts at the last absolute part, /a, then b/../c gives /a/c. Relative parts go
  // under the base /work, and no parts give the base itself.
  EXPECT_EQ(page_path::resolve({"/x", "y", "/a", "b/../c"}, "/work"), "/a/c");
  EXPECT_EQ(page_path::resolve({"a", "b"}, "/work"), "/work/a/b");
  EXPECT_EQ(page_path::resolve({}, "/work"), "/work");
}

// Each test gets a fresh app whose identifier names the app folders the path commands resolve.
class PathGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    AppContext context;
    context.configuration.identifier = "com.quarn.app";
    app_ = std::make_unique<App>(std::move(context), nullptr);
    ASSERT_TRUE(register_builtin_groups(*app_).ok());
  }
  std::string call(const std::string& command, const std::string& args) {
    return call_group(*app_, "plugin:path|" + command, args, window_);
  }
  std::unique_ptr<App> app_;
  // The caller's window, never registered with the app.
  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>("main");
};

TEST_F(PathGroup, ResolvesEveryBaseFolderByItsNumber) {
  const os::BaseFolderResolver resolver("com.quarn.app");
  for (const auto& info : os::base_folders()) {
    // Each folder is sent by its enum's integer value and must resolve to what BaseFolderResolver
    // gives for the same identifier.
    const std::string number = std::to_string(static_cast<int>(info.folder));
    EXPECT_EQ(call("resolve_directory", R"({"directory":)" + number + "}"),
              "ok \"" + *resolver.resolve(info.folder) + "\"")
        << info.variable;
  }
  const std::string data = *resolver.resolve(os::BaseFolder::AppData);
  // The expected answer shows directory 3 resolving to AppData, with the given path joined under
  // it.
  EXPECT_EQ(call("resolve_directory", R"({"directory":3,"path":"imports/a.txt"})"),
            "ok \"" + data + "/imports/a.txt\"");
  EXPECT_EQ(call("join", R"({"paths":[")" + data + R"(","originals","x.txt"]})"),
            "ok \"" + data + "/originals/x.txt\"");
}

TEST_F(PathGroup, AnswersTextRulesAndRefusesBadArguments) {
  EXPECT_EQ(call("basename", R"({"path":"/a/b.md","ext":".md"})"), "ok \"b\"");
  EXPECT_EQ(call("dirname", R"({"path":"/a/b.md"})"), "ok \"/a\"");
  EXPECT_EQ(call("extname", R"({"path":"/a/b.md"})"), "ok \".md\"");
  EXPECT_EQ(call("normalize", R"({"path":"/a/./b/.."})"), "ok \"/a\"");
  EXPECT_EQ(call("is_absolute", R"({"path":"/a"})"), "ok true");
  EXPECT_EQ(call("is_absolute", R"({"path":"a"})"), "ok false");
  // g_get_current_dir returns an allocated string that g_free must release; resolve puts relative
  // paths under it.
  char* cwd = g_get_current_dir();
  EXPECT_EQ(call("resolve", R"({"paths":["a","b"]})"), "ok \"" + std::string(cwd) + "/a/b\"");
  g_free(cwd);

  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // directory must be a number that names a whole base folder from 1 to 24, path must be a string
  // and not null, and paths must be a sequence of strings; each error names the argument and the
  // command.
  const Case bad[] = {
      {"resolve_directory", "{}",
       "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key "
       "directory"},
      {"resolve_directory", R"({"directory":"3"})",
       "invalid args `directory` for command `resolve_directory`: invalid type: string \"3\", expected f64"},
      {"resolve_directory", R"({"directory":99})",
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `99`, expected a base "
       "folder (1 to 24)"},
      {"resolve_directory", R"({"directory":2.5})",
       "invalid args `directory` for command `resolve_directory`: invalid value: floating point `2.5`, expected a "
       "base folder (1 to 24)"},
      {"resolve_directory", R"({"directory":3,"path":7})",
       "invalid args `path` for command `resolve_directory`: invalid type: integer `7`, expected a string"},
      {"join", R"({"paths":"a"})",
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"join", R"({"paths":["a",1]})", "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"},
      {"basename", "{}", "invalid args `path` for command `basename`: command basename missing required key path"},
      {"is_absolute", R"({"path":null})",
       "invalid args `path` for command `is_absolute`: invalid type: null, expected a string"},
  };
  // call_group puts "err " before each refusal.
  for (const auto& c : bad) EXPECT_EQ(call(c.command, c.args), std::string("err ") + c.error) << c.command << c.args;
}

}  // namespace
}  // namespace quarn::shell
