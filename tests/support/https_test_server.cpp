// See https_test_server.h. Each connection is served on a thread of GIO's
// threaded socket service with blocking TLS I/O, one request per connection.
#include "tests/support/https_test_server.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace quarn::testing {
namespace {

// std::system returns the shell's exit status. Anything but zero, including the status for a
// command that cannot be found, becomes an exception carrying the command.
void run_or_throw(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// The write counts as done only when GIO reports success and every byte went out; a cancelled
// stopping_ makes it fail.
bool write_all(GOutputStream* out, const void* data, std::size_t size, GCancellable* cancellable) {
  gsize written = 0;
  return g_output_stream_write_all(out, data, size, &written, cancellable, nullptr) && written == size;
}

}  // namespace

// Makes a private temporary folder holding a throwaway certificate authority and a server
// certificate signed by it. Both use P-256 keys and are valid for 2 days.
TestCertificates::TestCertificates() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-tls.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  // Quoting the folder once here keeps it a single shell word in every command below, even when
  // TMPDIR holds spaces.
  const std::string f = "'" + folder_ + "'";
  {
    // The stream closes at the end of this block, so the extensions are on disk before openssl
    // reads them. They name the loopback IP and localhost, so a client can verify either name.
    std::ofstream extensions(folder_ + "/server.ext");
    extensions << "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n"
                  "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
  }
  const std::string quiet = " >/dev/null 2>&1";
  run_or_throw("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=quarn-test-ca"
               " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
               " -keyout " + f + "/ca.key -out " + f + "/ca.pem" + quiet);
  // A server key and signing request, which the next command signs with the CA key and the
  // extension file.
  run_or_throw("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost -keyout " + f +
               "/server.key -out " + f + "/server.csr" + quiet);
  run_or_throw("openssl x509 -req -days 2 -in " + f + "/server.csr -CA " + f + "/ca.pem -CAkey " + f +
               "/ca.key -CAcreateserial -extfile " + f + "/server.ext -out " + f + "/server.pem" + quiet);
}

// FTW_DEPTH visits a folder's entries before the folder itself, so remove empties each folder
// before deleting it. FTW_PHYS keeps links from being followed.
TestCertificates::~TestCertificates() {
  ::nftw(
      folder_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 8,
      FTW_DEPTH | FTW_PHYS);
}

// Throws if the certificate or key cannot be loaded.
HttpsTestServer::HttpsTestServer(const TestCertificates& certificates) {
  GError* failure = nullptr;
  certificate_ = g_tls_certificate_new_from_files(certificates.certificate_file().c_str(),
                                                  certificates.key_file().c_str(), &failure);
  if (certificate_ == nullptr) {
    std::string text = failure != nullptr ? failure->message : "no certificate";
    g_clear_error(&failure);
    throw std::runtime_error("server certificate: " + text);
  }
  stopping_ = g_cancellable_new();
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // context_ is the thread default while the service is created and started, so its accept sources
  // attach to context_ rather than the caller's context. The loop thread, not the test's loop,
  // then accepts connections.
  g_main_context_push_thread_default(context_);
  service_ = g_threaded_socket_service_new(16);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 lets the system choose a free port; the bound address reports which one, and url() uses
  // it.
  GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
  GSocketAddress* bound = nullptr;
  if (g_socket_listener_add_address(G_SOCKET_LISTENER(service_), wanted, G_SOCKET_TYPE_STREAM,
                                    G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
  }
  g_object_unref(wanted);
  g_object_unref(loopback);
  // Counted on the loop's thread as each connection arrives, before a worker
  // takes it, so the destructor cannot miss one on its way.
  g_signal_connect(service_, "incoming", G_CALLBACK(+[](GSocketService*, GSocketConnection*, GObject*, gpointer self) {
                     auto* server = static_cast<HttpsTestServer*>(self);
                     std::lock_guard lock(server->mutex_);
                     ++server->serving_;
                     return FALSE;  // the threaded service hands it to a worker
                   }),
                   this);
  // "run" is emitted on a worker thread, with up to 16 workers, one per connection being served.
  g_signal_connect(service_, "run", G_CALLBACK(on_connection), this);
  g_socket_service_start(service_);
  g_main_context_pop_thread_default(context_);
  // The loop thread makes context_ its own thread default while it runs the loop that dispatches
  // the accept sources.
  thread_ = std::thread([this] {
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

HttpsTestServer::~HttpsTestServer() {
  // Cancelling first breaks workers out of blocking handshakes, reads, writes and delays. Stopping
  // and closing the listener then refuses new connections. The loop thread is quit and joined
  // before the count of live connections is awaited.
  g_cancellable_cancel(stopping_);
  g_socket_service_stop(service_);
  g_socket_listener_close(G_SOCKET_LISTENER(service_));
  g_main_loop_quit(loop_);
  thread_.join();
  {
    // Connections still being served use this object: they end at the cancel.
    std::unique_lock lock(mutex_);
    // serving_ reaches zero only after on_connection has finished serve for every connection
    // counted. Only then are certificate_ and the GIO objects released.
    idle_.wait(lock, [this] { return serving_ == 0; });
  }
  g_object_unref(service_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  g_object_unref(stopping_);
  g_object_unref(certificate_);
}

// Builds the address from the loopback IP, which the server certificate names, and the port bound
// in the constructor.
std::string HttpsTestServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Routes may be added while connections are being served. The mutex keeps worker lookups
// consistent, and a later route for the same path replaces the earlier one.
void HttpsTestServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

// Returns a copy made under the lock: a snapshot of the request heads recorded so far.
std::vector<std::string> HttpsTestServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Runs on a worker thread. It decrements the count and wakes the destructor only after serve
// returns, however the connection ended; TRUE marks the connection as handled.
gboolean HttpsTestServer::on_connection(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                                        gpointer self) {
  auto* server = static_cast<HttpsTestServer*>(self);
  server->serve(connection);
  std::lock_guard lock(server->mutex_);
  --server->serving_;
  server->idle_.notify_all();
  return TRUE;
}

void HttpsTestServer::serve(GSocketConnection* connection) {
  // Wraps the accepted connection in TLS with the test certificate. A failed handshake, including
  // one cancelled by stopping_, just drops the connection.
  GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, nullptr);
  if (tls == nullptr) return;
  if (!g_tls_connection_handshake(G_TLS_CONNECTION(tls), stopping_, nullptr)) {
    g_object_unref(tls);
    return;
  }
  GInputStream* in = g_io_stream_get_input_stream(tls);
  std::string head;
  char c = 0;
  // Reads one byte at a time so nothing after the blank line ending the head is consumed. It stops
  // at 64 KiB, at end of stream, or on an error or cancellation.
  while (head.size() < 64 * 1024 && !head.ends_with("\r\n\r\n")) {
    if (g_input_stream_read(in, &c, 1, stopping_, nullptr) != 1) break;
    head += c;
  }
  if (head.ends_with("\r\n\r\n")) {
    // The path is the text between the first two blanks of the request line. For example, "GET
    // /latest.json?v=2 HTTP/1.1" gives "/latest.json?v=2", so a query string is part of the key
    // that routes must match.
    const auto first_blank = head.find(' ');
    const auto second_blank = head.find(' ', first_blank + 1);
    const std::string path = head.substr(first_blank + 1, second_blank - first_blank - 1);
    // Unrouted paths get 404 with a short body. The route is copied under the lock, so answer
    // works on its own copy without holding the mutex.
    Route route;
    route.status = 404;
    route.body = "no such route";
    {
      std::lock_guard lock(mutex_);
      // Only heads that end in a blank line are recorded and answered; a cut-off head is closed
      // without a reply.
      requests_.push_back(head);
      if (const auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    answer(tls, route);
  }
  g_io_stream_close(tls, nullptr, nullptr);
  g_object_unref(tls);
}

void HttpsTestServer::answer(GIOStream* stream, const Route& route) {
  if (route.delay.count() > 0) {
    // Cancellable waits, so a stopping server does not sit out the delay.
    GCancellable* stop = stopping_;
    const auto until = std::chrono::steady_clock::now() + route.delay;
    // Polls every 5 ms.
    while (!g_cancellable_is_cancelled(stop) && std::chrono::steady_clock::now() < until) {
      g_usleep(5000);
    }
  }
  std::uint64_t size = route.body.size();
  GMappedFile* mapped = nullptr;
  const char* body = route.body.data();
  // body_file replaces the inline body and is mapped read-only. If it cannot be mapped, nothing is
  // written and serve closes the connection.
  if (!route.body_file.empty()) {
    mapped = g_mapped_file_new(route.body_file.c_str(), FALSE, nullptr);
    if (mapped == nullptr) return;
    size = g_mapped_file_get_length(mapped);
    body = g_mapped_file_get_contents(mapped);
  }
  std::string head = "HTTP/1.1 " + std::to_string(route.status) + " Test\r\nConnection: close\r\n";
  for (const auto& [name, value] : route.headers) head += name + ": " + value + "\r\n";
  // With announce_length off, the body is delimited only by the connection closing.
  if (route.announce_length) head += "Content-Length: " + std::to_string(size) + "\r\n";
  head += "\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(stream);
  // cut_after caps the bytes sent. For example, cut_after 100 on a 1000-byte body sends 100 bytes
  // while Content-Length still announces 1000.
  const std::uint64_t sent = route.cut_after ? std::min<std::uint64_t>(*route.cut_after, size) : size;
  bool fine = write_all(out, head.data(), head.size(), stopping_);
  constexpr std::uint64_t kChunk = 256 * 1024;
  // Sends the body in 256 KiB pieces and stops at the first failed write, such as one cancelled
  // during shutdown.
  for (std::uint64_t at = 0; fine && at < sent; at += kChunk) {
    fine = write_all(out, body + at, static_cast<std::size_t>(std::min(kChunk, sent - at)), stopping_);
  }
  g_output_stream_flush(out, stopping_, nullptr);
  // With hold_open as well, the cut-off response stays open until the server stops, so the client
  // waits instead of seeing the connection end.
  if (route.cut_after && route.hold_open) {
    while (!g_cancellable_is_cancelled(stopping_)) g_usleep(5000);
  }
  if (mapped != nullptr) g_mapped_file_unref(mapped);
}

}  // namespace quarn::testing
