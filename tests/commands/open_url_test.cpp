// open_url with a fake default browser registered in the test's own desktop:
// every address reaches the browser as one argument, untouched, whatever its
// scheme.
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
  };
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    const Result<std::string> answer = open_url(url);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), "null");
  }
  EXPECT_EQ(FakeDesktop::wait_for_lines(log_, urls.size()), urls);
}

}  // namespace
}  // namespace quarn::commands
