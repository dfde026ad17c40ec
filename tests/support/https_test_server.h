// A local HTTPS server for tests and benchmarks: a certificate authority made
// for the run (openssl), a server certificate for 127.0.0.1 signed by it, and
// routes that answer as told: a status and a body, a redirect, a pause, a body
// that stops half-way or stalls.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarn::testing {

// A CA and a server certificate in a temporary folder, removed with the object.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::string& folder() const { return folder_; }
  std::string ca_file() const { return folder_ + "/ca.pem"; }
  std::string certificate_file() const { return folder_ + "/server.pem"; }
  std::string key_file() const { return folder_ + "/server.key"; }

 private:
  std::string folder_;
};

struct Route {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;                 // sent as is, unless `body_file` is set
  std::string body_file;            // sent from this file (large packages)
  bool announce_length = true;      // Content-Length: the full body's size
  std::chrono::milliseconds delay{0};  // before the answer's first byte
  // Only this many body bytes are sent; then the connection closes at once,
  // or, with `hold_open`, stays silent until the server stops.
  std::optional<std::size_t> cut_after;
  bool hold_open = false;
};

class HttpsTestServer {
 public:
  explicit HttpsTestServer(const TestCertificates& certificates);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  bool listening() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

  void route(const std::string& path, Route route);
  // The request heads received so far, in order (request line and headers).
  std::vector<std::string> requests() const;

 private:
  static gboolean on_connection(GThreadedSocketService*, GSocketConnection*, GObject*, gpointer self);
  void serve(GSocketConnection* connection);
  void answer(GIOStream* stream, const Route& route);

  GTlsCertificate* certificate_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GSocketService* service_ = nullptr;
  GCancellable* stopping_ = nullptr;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable idle_;
  int serving_ = 0;  // connections being served
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

}  // namespace quarn::testing
