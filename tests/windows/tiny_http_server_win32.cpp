// The throw-away HTTP server of the probe tests on Winsock.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <utility>

#include "tests/commands/tiny_http_server.h"

namespace quarn::testing {
namespace {

// The function-local static runs WSAStartup(2.2) once, even with servers started on several
// threads. A failed start shows up later as `socket()` failing.
void start_winsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
}

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// True when WSAPoll reports the socket within `timeout_ms`. This includes a peer that has closed,
// in which case the following `recv` returns 0.
bool readable(SOCKET socket, int timeout_ms) {
  WSAPOLLFD entry{socket, POLLRDNORM, 0};
  return WSAPoll(&entry, 1, timeout_ms) > 0;
}

SOCKET as_socket(int fd) { return static_cast<SOCKET>(fd); }

}  // namespace

// If socket, bind or listen fails, the constructor returns without starting a thread. The
// destructor then has nothing to join or close.
TinyHttpServer::TinyHttpServer(std::uint16_t port, std::string answer, After after,
                               std::chrono::milliseconds lifetime)
    : answer_(std::move(answer)), after_(after) {
  start_winsock();
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return;
  sockaddr_in address = loopback(port);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
    closesocket(listener);
    return;
  }
  int length = sizeof address;
  // When `port` is 0 the system picks a free port, and getsockname reads back the one actually
  // bound into `port_`.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen_fd_ = static_cast<int>(listener);
  // The deadline is fixed at construction, so `lifetime` counts from here, not from the first
  // request.
  thread_ = std::thread([this, until = std::chrono::steady_clock::now() + lifetime] { serve(until); });
}

// `stop_` is set and the thread joined before the listener is closed, because `serve` keeps
// polling and accepting on `listen_fd_` until it returns.
TinyHttpServer::~TinyHttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) closesocket(as_socket(listen_fd_));
}

std::vector<std::string> TinyHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// The reason phrase is always "X". For example, `answer_with(200, "ok")` gives "HTTP/1.1 200
// X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok".
std::string TinyHttpServer::answer_with(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void TinyHttpServer::serve(std::chrono::steady_clock::time_point until) {
  std::vector<SOCKET> held;
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    // The 20 ms poll means `stop_` and the deadline are checked at least that often, so the
    // destructor's join waits about that long at most.
    if (!readable(as_socket(listen_fd_), 20)) continue;
    const SOCKET peer = accept(as_socket(listen_fd_), nullptr, nullptr);
    if (peer == INVALID_SOCKET) continue;
    // An empty answer accepts connections but never reads or replies. Each client then waits until
    // the server ends.
    if (answer_.empty()) {
      held.push_back(peer);
      continue;
    }
    std::string head;
    char buffer[4096];
    // Reads only up to the blank line that ends the headers, waiting up to 2 s per read. A head
    // cut short by a timeout or closed peer is still recorded.
    while (head.find("\r\n\r\n") == std::string::npos && readable(peer, 2000)) {
      const int got = recv(peer, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
    }
    (void)send(peer, answer_.data(), static_cast<int>(answer_.size()), 0);
    // `hold_open` keeps the connection after the answer. Otherwise the send side is shut down
    // first so the client sees the end of the response, then the socket is closed.
    if (after_ == After::hold_open) {
      held.push_back(peer);
    } else {
      shutdown(peer, SD_SEND);
      closesocket(peer);
    }
  }
  for (const SOCKET socket : held) closesocket(socket);
}

// A successful connect means something is listening on the loopback port. If no socket can be
// made, the port is reported as free.
bool port_is_free(std::uint16_t port) {
  start_winsock();
  sockaddr_in address = loopback(port);
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe == INVALID_SOCKET) return true;
  const bool taken = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  closesocket(probe);
  return !taken;
}

}  // namespace quarn::testing
