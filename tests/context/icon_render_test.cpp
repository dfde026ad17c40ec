// The icon renderer fails the build, naming the fault, on a drawing it cannot
// use; nothing half-made is left behind for the icon file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The arguments are appended unquoted, so every path in them must be free of spaces.
quarn::testing::ToolRun run(const std::string& arguments) {
  return quarn::testing::run_tool(std::string(QUARN_ICON_RENDER) + " " + arguments);
}

TEST(IconRender, FaultsAreNamedAndLeaveNoIconFile) {
  // A folder per process keeps concurrent runs apart; it is cleared before and after.
  const fs::path dir = fs::temp_directory_path() / ("quarn-icon-render-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // opaque.svg fills the whole 8 x 8 view box; margin.svg leaves a one-unit border empty, so pixel
  // (0, 0) is transparent at any size.
  std::ofstream(dir / "opaque.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8">)"
                                       R"(<rect width="8" height="8" fill="#336699"/></svg>)";
  std::ofstream(dir / "margin.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8">)"
                                       R"(<rect x="1" y="1" width="6" height="6" fill="#336699"/></svg>)";
  struct Case {
    const char* name;
    std::string arguments;
    int exit_code;
    std::string message;
  };
  const std::string svg = (dir / "opaque.svg").string(), out = (dir / "out").string();
  // Faults in the drawing or in the choice of sizes end with exit code 1, an argument outside 1 to
  // 256 with 2; the window icon size must be one of the sizes rendered.
  const Case cases[] = {
      {"transparent margin", "--svg " + (dir / "margin.svg").string() + " --out-dir " + out +
                                 " --sizes 32,16 --window-icon-size 32",
       1, "margin.svg: not opaque at 32x32, pixel (0, 0)"},
      {"missing drawing", "--svg " + (dir / "none.svg").string() + " --out-dir " + out +
                              " --sizes 32 --window-icon-size 32",
       1, "none.svg"},
      {"window icon size not rendered", "--svg " + svg + " --out-dir " + out + " --sizes 16,24 --window-icon-size 32",
       1, "the window icon size 32 is not among the sizes"},
      {"size out of range", "--svg " + svg + " --out-dir " + out + " --sizes 32,300 --window-icon-size 32", 2,
       "not an icon size from 1 to 256: 300"},
  };
  for (const Case& c : cases) {
    const auto r = run(c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << ": " << r.output;
    // All cases share one output folder, so an icon file left by any case fails every later case
    // too.
    EXPECT_FALSE(fs::exists(dir / "out/icon.ico")) << c.name;
  }
  fs::remove_all(dir);
}

}  // namespace
