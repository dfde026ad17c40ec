// open_url with a fake default browser registered in the test's own desktop:
// every absolute URL reaches the browser as one argument, untouched, whatever
// its scheme; any other text starts nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/src/commands/commands.h"
#include "tests/commands/fake_desktop.h"

namespace quarn::commands {
namespace {

using quarn::testing::FakeDesktop;

const bool kDesktopReady = (FakeDesktop::instance(), true);

class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeDesktop::clear(log_); }
  const std::string log_ = FakeDesktop::instance().browser_log();
};

TEST_F(OpenUrlTest, AddressReachesTheDefaultBrowserAsOneArgument) {
  const std::vector<std::string> urls = {
      "https://example.com/help/video.mp4?t=1&x=%20y#frag",
      // Shell syntax stays text: nothing runs it.
      "https://example.com/a b;touch$(echo pwned)'\"`id`",
      // The browser cannot load it; the command does not care.
      "http://unreachable.invalid:1/",
      // Not a web address: still the browser's, never the scheme's own handler.
      "quarn-unhandled-scheme:thing",
      "HTTPS://EXAMPLE.COM/", "mailto:someone@example.com", "a+b.c-9:x",
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const Result<std::string> answer = open_url(url);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), "null");
  }
  EXPECT_EQ(FakeDesktop::wait_for_lines(log_, urls.size()), urls);
}

TEST_F(OpenUrlTest, TextThatIsNoAbsoluteUrlStartsNothing) {
  using namespace std::string_literals;
  const std::string refused[] = {
      // Would reach a Chromium-type browser as a switch.
      "--remote-debugging-port=9222",
      "-h",
      "",
      "example.com/help",
      "//example.com/help",
      ":no-scheme",
      "1http://example.com",
      "ht tp://example.com",
      "http_s://example.com",
      "https://example.com/a\nb",
      "https://example.com/\t",
      "https://example.com/\0--flag"s,
      "https://example.com/\x7F",
      "https://example.com/\xC2\x85",  // U+0085, a C1 control
      "\x1Bhttps://example.com",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    const Result<std::string> answer = open_url(url);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), kNotAnAbsoluteUrl);
  }
  // A control-free neighbour of a C1 control still opens: U+00A0 is not one.
  ASSERT_TRUE(open_url("https://example.com/\xC2\xA0").ok());
  EXPECT_EQ(FakeDesktop::wait_for_lines(log_, 1), std::vector<std::string>{"https://example.com/\xC2\xA0"})
      << "nothing refused reached the browser";
}

}  // namespace
}  // namespace quarn::commands
