// Sizes and positions a page sends for windows are range-checked before any
// of them becomes a window system's integer: window options (with and without
// a known screen) and the size and position arguments of the window group.
#include <gtest/gtest.h>

#include "shell/groups/pixel_arguments.h"
#include "shell/groups/window_options.h"
#include "shell/ipc/call_arguments.h"

namespace quarn::shell {
namespace {

// The known screen in these tests, the same 1280x1024 size as the private display's Xvfb screen.
constexpr PhysicalSize kScreen{1280, 1024};

// "ok" or the error's text.
std::string options_outcome(const std::string& options, std::optional<PhysicalSize> screen) {
  // Wraps the options as {"options": ...}, the shape a page's call arrives in. value() assumes the
  // JSON parses.
  const CommandArguments arguments(parse_call_arguments("create", "{\"options\":" + options + "}").value());
  // `screen` is nullopt in the cases where no monitor is known.
  const auto taken = take_window_options(ArgumentTaker("create", arguments), screen);
  return taken ? "ok" : taken.error();
}

TEST(WindowGeometryArguments, WindowOptionsOutOfRangeAreArgumentErrors) {
  const std::string prefix = "invalid args `options` for command `create`: field ";
  struct Case {
    std::string options;
    std::string expected;  // with or without a known screen alike
  };
  // Every case is checked with and without a screen, so these errors come from the window's own
  // 32767-pixel bound or from the position checks, not from the screen. 1e300 prints as 1e+300.
  const Case cases[] = {
      {R"({"label":"a","maxWidth":1e300})", prefix + "`maxWidth`: 1e+300 pixels is larger than a window can be (32767)"},
      {R"({"label":"a","maxHeight":1e300})",
       prefix + "`maxHeight`: 1e+300 pixels is larger than a window can be (32767)"},
      {R"({"label":"a","maxWidth":40000})", prefix + "`maxWidth`: 40000 pixels is larger than a window can be (32767)"},
      {R"({"label":"a","maxHeight":-1})", prefix + "`maxHeight`: a window cannot be -1 pixels"},
      {R"({"label":"a","maxWidth":0})", prefix + "`maxWidth`: a window cannot be 0 pixels"},
      {R"({"label":"a","x":1e300})", prefix + "`x`: the position is off every screen"},
      {R"({"label":"a","y":-2000000})", prefix + "`y`: the position is off every screen"},
      {R"({"label":"a","maxWidth":32767,"maxHeight":900,"x":-100,"y":20})", "ok"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(options_outcome(c.options, kScreen), c.expected) << c.options;
    // The streamed text tells the two runs of a case apart in a failure message.
    EXPECT_EQ(options_outcome(c.options, std::nullopt), c.expected) << c.options << " without a screen";
  }
  // Without a known screen, the window's own bound still holds.
  EXPECT_EQ(options_outcome(R"({"label":"a","width":1e300})", std::nullopt),
            prefix + "`width`: 1e+300 pixels is larger than a window can be (32767)");
  // 40000 is past 32767, so it is refused even as a minimum size and with no screen to compare
  // against.
  EXPECT_EQ(options_outcome(R"({"label":"a","minHeight":40000})", std::nullopt),
            prefix + "`minHeight`: 40000 pixels is larger than a window can be (32767)");
  // 2000x1500 is larger than kScreen but passes, because without a screen only the 32767 bound
  // applies.
  EXPECT_EQ(options_outcome(R"({"label":"a","width":2000,"height":1500})", std::nullopt), "ok");
}

TEST(WindowGeometryArguments, SizesPastWhatAWindowCanBeAreArgumentErrors) {
  struct Case {
    std::string size;
    double scale;
    std::optional<PhysicalSize> screen;
    std::string expected;
  };
  const std::string prefix = "invalid args `size` for command `set_size`: ";
  // Logical sizes are multiplied by the scale before the check. 20000 at scale 2 becomes 40000x20,
  // past 32767. With unit "physical" the scale is skipped, so 32767 at scale 2 passes and 32768
  // fails. 600x400 at 1.5 gives 900x600, which fits 1280x1024. 1e300 is refused as no window size
  // at all, before any screen comparison.
  const Case cases[] = {
      {R"({"width":100000000,"height":10})", 1, std::nullopt,
       prefix + "100000000x10 pixels is larger than a window can be (32767 pixels a side)"},
      {R"({"width":20000,"height":10})", 2, std::nullopt,
       prefix + "40000x20 pixels is larger than a window can be (32767 pixels a side)"},
      {R"({"width":32768,"height":10,"unit":"physical"})", 2, std::nullopt,
       prefix + "32768x10 pixels is larger than a window can be (32767 pixels a side)"},
      {R"({"width":1e300,"height":10})", 1, kScreen, prefix + "a window cannot be 1e+300 by 10 pixels"},
      {R"({"width":32767,"height":10,"unit":"physical"})", 2, std::nullopt, "32767x10"},
      {R"({"width":600,"height":400})", 1.5, kScreen, "900x600"},
  };
  for (const auto& c : cases) {
    const CommandArguments arguments(parse_call_arguments("set_size", "{\"size\":" + c.size + "}").value());
    // take_size returns the size in physical pixels or the error text. It is printed as "WxH" so
    // successes and errors compare as one string.
    const auto size = take_size(ArgumentTaker("set_size", arguments), "size", c.scale, c.screen);
    const std::string outcome =
        size ? std::to_string(size->width) + "x" + std::to_string(size->height) : size.error();
    EXPECT_EQ(outcome, c.expected) << c.size;
  }
}

}  // namespace
}  // namespace quarn::shell
