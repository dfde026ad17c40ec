// The HTTP client against a local HTTPS server: answers streamed in order with
// their length, redirects followed only within https, every wait bounded, and
// only the authority it is told to trust.
#include <gtest/gtest.h>

#include <chrono>

#include "os/http_client.h"
#include "tests/support/https_test_server.h"

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each test gets its own HTTPS server on a fresh fixture, but one certificate set is shared by the
// whole suite. SetUpTestSuite must run before any fixture is built, because server_ dereferences
// certificates_ as it is constructed.
class HttpClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { certificates_ = new TestCertificates(); }
  static void TearDownTestSuite() { delete certificates_; }

  // Builds a request aimed at this test's server that trusts only the suite's authority, with
  // connect and total limits of 5 s and 10 s; tests change fields on the copy it returns.
  os::HttpGet get(const std::string& path) const {
    os::HttpGet request;
    request.url = server_.url(path);
    request.trusted_ca_file = certificates_->ca_file();
    request.connect_limit = 5s;
    request.total_limit = 10s;
    return request;
  }

  // Gathers what the sink saw: the overall status, the last head, the whole body, and how many
  // times a head was delivered.
  struct Received {
    Status outcome = ok_status();
    os::HttpAnswerHead head;
    std::string body;
    int heads = 0;
  };
  // The sink's lambdas capture `got` by reference, which stays valid because http_get returns
  // before fetch does; body chunks are appended in the order they arrive.
  static Received fetch(const os::HttpGet& request) {
    Received got;
    os::HttpAnswerSink sink;
    sink.head = [&](const os::HttpAnswerHead& head) {
      got.head = head;
      ++got.heads;
      return ok_status();
    };
    sink.body = [&](std::span<const std::uint8_t> bytes) {
      got.body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return ok_status();
    };
    got.outcome = os::http_get(request, sink);
    return got;
  }

  static TestCertificates* certificates_;
  HttpsTestServer server_{*certificates_};
};

TestCertificates* HttpClient::certificates_ = nullptr;

TEST_F(HttpClient, StreamsTheAnswerWithItsStatusLengthAndTheCallersHeaders) {
  // A body just over 3 MiB, filled with i*7919 mod 251 so that any lost, repeated or reordered
  // chunk changes the bytes. The period of 251 lines up with no power-of-two chunk size.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  server_.route("/big", {.body = big});
  // A 404 sent with no length header, used below to check that the client neither fails on the
  // status nor invents a length.
  server_.route("/missing-length", {.status = 404, .body = "gone", .announce_length = false});

  auto request = get("/big");
  request.headers = {{"X-Quarn-Test", "one two"}};
  const Received got = fetch(request);
  ASSERT_TRUE(got.outcome.ok()) << got.outcome.error();
  EXPECT_EQ(got.heads, 1);
  EXPECT_EQ(got.head.status, 200u);
  EXPECT_EQ(got.head.content_length, big.size());
  EXPECT_TRUE(got.body == big);
  ASSERT_EQ(server_.requests().size(), 1u);
  // Searches the raw request for the whole header line, both CRLFs included, so the value must
  // arrive unaltered and on a line of its own.
  EXPECT_NE(server_.requests()[0].find("\r\nX-Quarn-Test: one two\r\n"), std::string::npos);

  // A status is the caller's to judge; no length is no length.
  const Received missing = fetch(get("/missing-length"));
  ASSERT_TRUE(missing.outcome.ok()) << missing.outcome.error();
  EXPECT_EQ(missing.head.status, 404u);
  EXPECT_EQ(missing.head.content_length, std::nullopt);
  EXPECT_EQ(missing.body, "gone");
}

// Four routes: a relative hop to /final, a hop to plain http, a redirect to itself, and the
// target.
TEST_F(HttpClient, RedirectsAreFollowedWithinHttpsOnly) {
  server_.route("/final", {.body = "arrived"});
  server_.route("/hop", {.status = 302, .headers = {{"Location", "/final"}}});
  server_.route("/to-plain", {.status = 301, .headers = {{"Location", "http://127.0.0.1:1/final"}}});
  server_.route("/loop", {.status = 307, .headers = {{"Location", "/loop"}}});

  auto request = get("/hop");
  request.https_only = true;
  // With a limit of 3, the single hop from /hop to /final is followed.
  request.max_redirects = 3;
  EXPECT_EQ(fetch(request).body, "arrived");

  request.url = server_.url("/to-plain");
  const Received plain = fetch(request);
  ASSERT_FALSE(plain.outcome.ok());
  EXPECT_EQ(plain.outcome.error(), "refused: http://127.0.0.1:1/final does not use https");
  // No head was delivered: the redirect is refused before anything reaches the caller.
  EXPECT_EQ(plain.heads, 0);

  request.url = server_.url("/loop");
  // /loop points at itself, so it runs past the limit of 3 and fails with the starting URL in the
  // message.
  EXPECT_EQ(fetch(request).outcome.error(), "too many redirects from " + server_.url("/loop"));

  // Without redirects to follow, the redirect is the answer.
  request.url = server_.url("/hop");
  request.max_redirects = 0;
  EXPECT_EQ(fetch(request).head.status, 302u);

  // https_only is still true, so a plain-http URL is refused outright, even with no redirect
  // involved.
  request.url = "http://127.0.0.1:1/final";
  EXPECT_EQ(fetch(request).outcome.error(), "refused: http://127.0.0.1:1/final does not use https");
}

TEST_F(HttpClient, WaitsEndAtTheirLimits) {
  server_.route("/slow", {.body = "late", .delay = 5s});
  server_.route("/stalls", {.body = std::string(100000, 'x'), .cut_after = 1000, .hold_open = true});
  server_.route("/cut", {.body = std::string(100000, 'x'), .cut_after = 1000});

  auto request = get("/slow");
  // The server waits 5 s but the total limit is 300 ms; the later check on elapsed time requires
  // the limit to end the wait long before the answer would come.
  request.total_limit = 300ms;
  const auto start = Clock::now();
  EXPECT_EQ(fetch(request).outcome.error(), "timed out after 300 ms waiting for " + server_.url("/slow"));
  EXPECT_LT(Clock::now() - start, 3s);

  request = get("/stalls");
  // /stalls sends 1000 bytes and then keeps the connection open without sending more; only
  // stall_limit can end that transfer.
  request.stall_limit = 300ms;
  const Received stalled = fetch(request);
  EXPECT_EQ(stalled.outcome.error(),
            "the transfer from " + server_.url("/stalls") + " stalled: nothing arrived for 300 ms");

  // A connection that ends before the announced length is a failure, not a short body.
  EXPECT_EQ(fetch(get("/cut")).outcome.error(),
            "the connection to " + server_.url("/cut") + " ended after 1000 of 100000 bytes");
}

TEST_F(HttpClient, TrustsOnlyTheAuthorityItIsGiven) {
  server_.route("/", {.body = "hello"});
  auto request = get("/");
  // With no CA file, the server's test certificate must be rejected, and no head may reach the
  // sink.
  request.trusted_ca_file.clear();
  const Received untrusted = fetch(request);
  EXPECT_FALSE(untrusted.outcome.ok());
  EXPECT_EQ(untrusted.heads, 0);

  // An authority of its own, but not the one that signed the server's certificate.
  TestCertificates other;
  request = get("/");
  request.trusted_ca_file = other.ca_file();
  EXPECT_FALSE(fetch(request).outcome.ok());
}

TEST_F(HttpClient, ASinkErrorStopsTheTransferAndBadHeadersNeverLeave) {
  server_.route("/big", {.body = std::string(2 * 1024 * 1024, 'y')});
  std::size_t chunks = 0;
  os::HttpAnswerSink sink;
  // The sink fails on the very first body chunk.
  sink.body = [&](std::span<const std::uint8_t>) {
    ++chunks;
    return Status(error("enough"));
  };
  EXPECT_EQ(os::http_get(get("/big"), sink).error(), "enough");
  // Exactly one chunk was delivered: the sink's error stops the transfer and is returned as the
  // call's own error.
  EXPECT_EQ(chunks, 1u);

  auto request = get("/big");
  // A CRLF inside a header value would add a header of its own; the request must be refused before
  // it is sent.
  request.headers = {{"X-Split", "a\r\nInjected: yes"}};
  EXPECT_EQ(os::http_get(request, {}).error(), "invalid request header X-Split");
  // The server's count stays at the single request from the first half of this test, which shows
  // the bad request never went out.
  EXPECT_TRUE(server_.requests().size() == 1u);
}

}  // namespace
}  // namespace quarn::testing
