// A throw-away HTTP server on 127.0.0.1 for the backend probe tests: answers
// every request with one fixed text, or accepts and stays silent. It stops by
// itself after its lifetime and always when it goes out of scope.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarn::testing {

class TinyHttpServer {
 public:
  enum class After { close, hold_open };

  // `port` 0 picks a free one. `answer` empty: never answers. `after`: whether
  // the connection stays open once the answer is sent.
  TinyHttpServer(std::uint16_t port, std::string answer, After after = After::close,
                 std::chrono::milliseconds lifetime = std::chrono::seconds(30));
  ~TinyHttpServer();
  TinyHttpServer(const TinyHttpServer&) = delete;
  TinyHttpServer& operator=(const TinyHttpServer&) = delete;

  bool listening() const { return listen_fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  // The head of each request received so far.
  std::vector<std::string> requests() const;

  // "HTTP/1.1 <status> X\r\nContent-Length: <n>\r\nConnection: close\r\n\r\n<body>"
  static std::string answer_with(int status, const std::string& body = "");

 private:
  void serve(std::chrono::steady_clock::time_point until);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::string answer_;
  After after_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// True when nothing listens on 127.0.0.1:`port` right now.
bool port_is_free(std::uint16_t port);

}  // namespace quarn::testing
