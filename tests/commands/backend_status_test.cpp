// check_backend_status against a server on the fixed probe port 8000; these
// tests share that port and never run at once (ctest RESOURCE_LOCK).
#include <gtest/gtest.h>

#include "host/src/commands/commands.h"
#include "tests/commands/tiny_http_server.h"

namespace quarn::testing {
namespace {

constexpr std::uint16_t kBackendPort = 8000;

#define SKIP_IF_PORT_TAKEN()                                                              \
  if (!port_is_free(kBackendPort)) GTEST_SKIP() << "port 8000 is in use on this machine"

TEST(BackendStatus, FalseWhenNothingListens) {
  SKIP_IF_PORT_TAKEN();
  const Result<std::string> answer = commands::check_backend_status();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, "false");
}

TEST(BackendStatus, FollowsTheHealthStatus) {
  SKIP_IF_PORT_TAKEN();
  for (const auto& [status, expected] :
       {std::pair{200, "true"}, std::pair{204, "true"}, std::pair{404, "false"}, std::pair{500, "false"}}) {
    TinyHttpServer server(kBackendPort, TinyHttpServer::answer_with(status, status == 200 ? "{}" : ""));
    ASSERT_TRUE(server.listening());
    const Result<std::string> answer = commands::check_backend_status();
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, expected) << status;
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].rfind("GET /health HTTP/1.1\r\n", 0), 0u);
  }
}

}  // namespace
}  // namespace quarn::testing
