// Window addresses and request addresses of the app's own origin.
#include <gtest/gtest.h>

#include "shell/app/app_address.h"

namespace quarn::shell {
namespace {

// Each case passes a configured window url to window_start_uri. Relative paths, with or without a
// leading slash, become pages under the app's own origin. A url carrying any scheme of its own is
// refused, the app's own scheme included.
TEST(AppAddress, WindowUrlsArePagesOfTheApplication) {
  struct Case {
    std::string_view url;
    std::optional<std::string_view> uri;  // nullopt: refused
  };
  const Case cases[] = {
      {"index.html", "quarn://app/index.html"},
      {"/index.html", "quarn://app/index.html"},
      {"", "quarn://app/"},
      {"notebook-standalone?projectId=7", "quarn://app/notebook-standalone?projectId=7"},
      {"a/b:c", "quarn://app/a/b:c"},  // a colon after the first "/" is path
      {"https://example.com/", std::nullopt},
      {"quarn://app/index.html", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    auto uri = window_start_uri(c.url);
    if (c.uri) {
      ASSERT_TRUE(uri.ok()) << c.url;
      EXPECT_EQ(*uri, *c.uri) << c.url;
    } else {
      ASSERT_FALSE(uri.ok()) << c.url;
      // The refusal quotes the url exactly as it was given, so the whole message is compared
      // rather than only the failure.
      EXPECT_EQ(uri.error(), "window url \"" + std::string(c.url) + "\" is not a page of the application");
    }
  }
}

// app_request_path keeps everything after the origin, always starting with "/". It gives nothing
// when the origin differs in any way: another scheme, another host, a host that only begins like
// the app's, a port, or user info.
TEST(AppAddress, RequestPathIsEverythingAfterTheOrigin) {
  struct Case {
    std::string_view uri;
    std::optional<std::string_view> path;
  };
  const Case cases[] = {
      {"quarn://app", "/"},
      {"quarn://app/", "/"},
      {"quarn://app/index.html", "/index.html"},
      {"quarn://app/assets/x.js?v=1#top", "/assets/x.js?v=1#top"},
      {"quarn://app?x=1", "/?x=1"},
      {"quarn://app.evil/index.html", std::nullopt},
      {"quarn://app:8080/index.html", std::nullopt},
      {"quarn://user@app/index.html", std::nullopt},
      {"QUARN://APP/a%20b.css", "/a%20b.css"},  // scheme and host are case-blind, the path stays encoded
      {"quarn://other/index.html", std::nullopt},
      {"https://app/index.html", std::nullopt},
      {"", std::nullopt},
  };
  // The expected path is made an optional std::string so that a foreign origin compares equal to
  // nullopt.
  for (const auto& c : cases) {
    EXPECT_EQ(app_request_path(c.uri), c.path ? std::optional<std::string>(*c.path) : std::nullopt) << c.uri;
  }
}

}  // namespace
}  // namespace quarn::shell
