// The URL parser the configuration's development URL goes through.
#include <gtest/gtest.h>

#include "shell/context/parsed_url.h"

namespace quarn::shell {
namespace {

TEST(ParsedUrl, ParsesAbsoluteUrls) {
  struct Case {
    std::string_view text;
    ParsedUrl url;
  };
  // The cases show the scheme and host lowercased, a default port (80 for http) held as nullopt, a
  // missing path becoming "/", and the query and fragment dropped.
  const Case cases[] = {
      {"http://localhost:5173/", {"http", "localhost", 5173, "/"}},
      {"http://localhost:5173", {"http", "localhost", 5173, "/"}},
      {"HTTP://LocalHost:80/a/b?q#f", {"http", "localhost", std::nullopt, "/a/b"}},
      {"https://updates.quarn.app/latest.json", {"https", "updates.quarn.app", std::nullopt, "/latest.json"}},
      {"https://h:8443", {"https", "h", 8443, "/"}},
      {"http://127.0.0.1:8000/health", {"http", "127.0.0.1", 8000, "/health"}},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error();
    EXPECT_EQ(*url, c.url) << c.text;
  }
}

TEST(ParsedUrl, RefusesWhatItCannotHold) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The errors are compared exactly: no base for relative texts, 99999 above the 16-bit range, a
  // letter in the port, a space in the host, credentials and schemes without an authority all
  // refused.
  const Case cases[] = {
      {"", "relative URL without a base"},
      {"/index.html", "relative URL without a base"},
      {"localhost", "relative URL without a base"},
      {"http://:5173/", "empty host"},
      {"http://localhost:99999/", "invalid port number"},
      {"http://localhost:12ab/", "invalid port number"},
      {"http://local host/", "invalid domain character"},
      {"http://user@localhost/", "URL with credentials is not supported"},
      {"mailto:me@example.com", "URL without an authority is not supported"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.text);
    ASSERT_FALSE(url.ok()) << c.text;
    EXPECT_EQ(url.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace quarn::shell
