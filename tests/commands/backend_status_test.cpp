// check_backend_status against a server on the fixed probe port 8000; these
// tests share that port and never run at once (ctest RESOURCE_LOCK).
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/src/commands/commands.h"
#include "tests/commands/tiny_http_server.h"

namespace quarn::testing {
namespace {

constexpr std::uint16_t kBackendPort = 8000;

#define SKIP_IF_PORT_TAKEN()                                                              \
  if (!port_is_free(kBackendPort)) GTEST_SKIP() << "port 8000 is in use on this machine"

// The desktop's proxy for the test's lifetime, as the proxy variables name it
// (ctest pins GLib's proxy resolver to the one that reads them); empty: none.
class DesktopProxy {
 public:
  explicit DesktopProxy(const std::string& address) {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"}) unsetenv(name);
    if (!address.empty()) setenv("http_proxy", address.c_str(), 1);
  }
  ~DesktopProxy() { unsetenv("http_proxy"); }
  DesktopProxy(const DesktopProxy&) = delete;
  DesktopProxy& operator=(const DesktopProxy&) = delete;
};

TEST(BackendStatus, FalseWhenNothingListens) {
  SKIP_IF_PORT_TAKEN();
  const Result<std::string> answer = commands::check_backend_status();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "false");
}

TEST(BackendStatus, FollowsTheHealthStatus) {
  SKIP_IF_PORT_TAKEN();
  // Where the redirect below points.
  TinyHttpServer elsewhere(0, TinyHttpServer::answer_with(200));
  ASSERT_TRUE(elsewhere.listening());
  struct Case {
    std::string answer;
    const char* expected;
    // The server stands in for the desktop's proxy instead of the backend.
    bool as_proxy = false;
  };
  const Case cases[] = {
      {TinyHttpServer::answer_with(200, "{}"), "true"},
      {TinyHttpServer::answer_with(204), "true"},
      {TinyHttpServer::answer_with(404), "false"},
      {TinyHttpServer::answer_with(500), "false"},
      // A client with default settings follows the redirect...
      {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(elsewhere.port()) +
           "/health\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
       "true"},
      // ...and asks through the proxy the desktop names.
      {TinyHttpServer::answer_with(200), "true", true},
  };
  for (const Case& c : cases) {
    TinyHttpServer server(c.as_proxy ? 0 : kBackendPort, c.answer);
    ASSERT_TRUE(server.listening());
    const DesktopProxy proxy(c.as_proxy ? "http://127.0.0.1:" + std::to_string(server.port()) : "");
    const Result<std::string> answer = commands::check_backend_status();
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, c.expected) << c.answer;
    ASSERT_EQ(server.requests().size(), 1u) << c.answer;
    const char* request_line =
        c.as_proxy ? "GET http://localhost:8000/health HTTP/1.1\r\n" : "GET /health HTTP/1.1\r\n";
    EXPECT_EQ(server.requests()[0].rfind(request_line, 0), 0u) << server.requests()[0];
  }
  EXPECT_EQ(elsewhere.requests().size(), 1u);
}

}  // namespace
}  // namespace quarn::testing
