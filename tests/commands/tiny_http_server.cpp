/*
 * A loopback TCP server on a thread of its own: it accepts connections, records the head of each
 * request and sends one fixed response, then closes or holds the connection as configured. An
 * empty response makes it hold every connection unread, so clients wait with no answer. The
 * constructor binds and starts the thread; serve runs until the lifetime ends or the destructor
 * sets stop_, then closes any held connections. requests() copies the recorded heads under the
 * mutex shared with serve. port_is_free probes both loopback addresses for a listener.
 */
#include "tests/commands/tiny_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace quarn::testing {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Returns true when the descriptor has data or a pending connection within the timeout; errors and
// timeouts give false.
bool readable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, timeout_ms) > 0;
}

}  // namespace

TinyHttpServer::TinyHttpServer(std::uint16_t port, std::string answer, After after,
                               std::chrono::milliseconds lifetime)
    : answer_(std::move(answer)), after_(after) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  const int yes = 1;
  // SO_REUSEADDR lets a port that an earlier server just used be bound again.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  socklen_t length = sizeof address;
  // getsockname gives the actual port, which matters when port 0 lets the system choose one.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  listen_fd_ = fd;
  // The deadline is fixed before the thread starts; serve stops at it even if no one destroys the
  // server.
  thread_ = std::thread([this, until = std::chrono::steady_clock::now() + lifetime] { serve(until); });
}

TinyHttpServer::~TinyHttpServer() {
  stop_ = true;
  // The join comes before closing the listening socket, because serve polls it until the join; the
  // 20 ms poll bounds the wait when idle.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::vector<std::string> TinyHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string TinyHttpServer::answer_with(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

void TinyHttpServer::serve(std::chrono::steady_clock::time_point until) {
  std::vector<int> held;
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    // The short poll timeout makes the loop check stop_ and the deadline at least every 20 ms.
    if (!readable(listen_fd_, 20)) continue;
    const int peer = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) continue;
    // With no response configured, the connection is kept open and never read, and it is closed
    // only when serve ends.
    if (answer_.empty()) {
      held.push_back(peer);
      continue;
    }
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, until the peer closes, or until 2 seconds
    // pass with no data; any body is left unread.
    while (head.find("\r\n\r\n") == std::string::npos && readable(peer, 2000)) {
      const ssize_t got = read(peer, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
    }
    (void)send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
    if (after_ == After::hold_open) {
      held.push_back(peer);
    } else {
      close(peer);
    }
  }
  for (const int fd : held) close(fd);
}

bool port_is_free(std::uint16_t port) {
  // "localhost" may reach either loopback address.
  sockaddr_in v4 = loopback(port);
  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(port);
  v6.sin6_addr = in6addr_loopback;
  const std::pair<sockaddr*, socklen_t> addresses[] = {{reinterpret_cast<sockaddr*>(&v4), sizeof v4},
                                                       {reinterpret_cast<sockaddr*>(&v6), sizeof v6}};
  for (const auto& [address, length] : addresses) {
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    const bool taken = connect(fd, address, length) == 0;
    close(fd);
    if (taken) return false;
  }
  return true;
}

}  // namespace quarn::testing
