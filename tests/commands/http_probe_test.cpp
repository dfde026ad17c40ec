// The HTTP probe against a local server on a free port: which answers count as
// success, that no body is read, and that a silent server cannot hold it.
#include <gtest/gtest.h>

#include <chrono>

#include "os/http_probe.h"
#include "tests/commands/tiny_http_server.h"

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short limits keep the failing cases quick.
constexpr os::ProbeLimits kShort{1000ms, 1500ms};

std::string health_url(const TinyHttpServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port()) + "/health";
}

// A 302 with no body that closes the connection and points at `location`.
std::string redirect_to(const std::string& location) {
  return "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST(HttpProbe, SuccessIsAFinalStatusFrom200To299) {
  // A second server that only the first redirect case reaches; its request count is checked after
  // the loop.
  TinyHttpServer elsewhere(0, TinyHttpServer::answer_with(204));
  ASSERT_TRUE(elsewhere.listening());
  struct Case {
    std::string answer;
    bool expected;
    std::size_t requests = 1;  // that the server receives
  };
  const Case cases[] = {
      {TinyHttpServer::answer_with(200, "ok"), true},
      {TinyHttpServer::answer_with(204), true},
      {TinyHttpServer::answer_with(299), true},
      {TinyHttpServer::answer_with(199), false},
      {TinyHttpServer::answer_with(300), false},
      {TinyHttpServer::answer_with(404, "missing"), false},
      {TinyHttpServer::answer_with(500), false},
      // Redirects are followed, up to ten: the final answer decides.
      {redirect_to(health_url(elsewhere)), true},
      {redirect_to("http://127.0.0.1:1/health"), false},
      {redirect_to("/health"), false, 1 + os::kProbeRedirects},
      {"not http at all\r\n\r\n", false},
  };
  for (const Case& c : cases) {
    // Port 0 lets the server take a free port, read back through port().
    TinyHttpServer server(0, c.answer);
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(os::http_get_succeeds(health_url(server), kShort), c.expected) << c.answer;
    EXPECT_EQ(server.requests().size(), c.requests) << c.answer;
  }
  // Exactly one request, from the single redirect case that points at it.
  EXPECT_EQ(elsewhere.requests().size(), 1u);
}

TEST(HttpProbe, InterimAnswersAreSkippedAndTheFinalOneDecides) {
  for (const auto& [final_answer, expected] : {std::pair{TinyHttpServer::answer_with(204), true},
                                               std::pair{TinyHttpServer::answer_with(503), false}}) {
    // An interim 100 comes before the final answer: 204 then gives true and 503 gives false.
    TinyHttpServer server(0, "HTTP/1.1 100 Continue\r\n\r\n" + final_answer);
    ASSERT_TRUE(server.listening());
    EXPECT_EQ(os::http_get_succeeds(health_url(server), kShort), expected) << final_answer;
  }
}

TEST(HttpProbe, SendsOnePlainHttp11GetForTheHealthPath) {
  TinyHttpServer server(0, TinyHttpServer::answer_with(200));
  ASSERT_TRUE(server.listening());
  ASSERT_TRUE(os::http_get_succeeds(health_url(server), kShort));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind(..., 0) == 0 checks only that the request starts with this request line.
  EXPECT_EQ(requests[0].rfind("GET /health HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST(HttpProbe, AnswersAtTheHeadersWithoutWaitingForTheBody) {
  // Headers promise a body that never comes: the status alone must decide.
  TinyHttpServer server(0, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial",
                        TinyHttpServer::After::hold_open);
  ASSERT_TRUE(server.listening());
  const auto start = Clock::now();
  // The larger limit is 10 s, so returning within 5 s shows the probe did not wait for the
  // promised body.
  EXPECT_TRUE(os::http_get_succeeds(health_url(server), {1000ms, 10000ms}));
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST(HttpProbe, ASilentServerIsFalseWithinTheBound) {
  // The server sends nothing at all; the 10 s bound leaves room above the short limits.
  TinyHttpServer server(0, "");
  ASSERT_TRUE(server.listening());
  const auto start = Clock::now();
  EXPECT_FALSE(os::http_get_succeeds(health_url(server), kShort));
  EXPECT_LT(Clock::now() - start, 10s);
}

TEST(HttpProbe, NothingListeningOrAnotherSchemeIsFalse) {
  std::uint16_t closed_port = 0;
  {
    // Destroyed at the end of the block, so the port it used is expected to refuse connections.
    TinyHttpServer gone(0, TinyHttpServer::answer_with(200), TinyHttpServer::After::close, 0ms);
    closed_port = gone.port();
  }
  EXPECT_FALSE(os::http_get_succeeds("http://127.0.0.1:" + std::to_string(closed_port) + "/health", kShort));
  TinyHttpServer server(0, TinyHttpServer::answer_with(200));
  ASSERT_TRUE(server.listening());
  // Only plain http counts: a file URL, and an https URL to a live plain HTTP server, both give
  // false.
  EXPECT_FALSE(os::http_get_succeeds("file:///etc/hostname", kShort));
  EXPECT_FALSE(os::http_get_succeeds("https://127.0.0.1:" + std::to_string(server.port()) + "/health", kShort));
}

}  // namespace
}  // namespace quarn::testing
