// HTTP GET for the program's own traffic (the update feed and its packages, the
// local backend's health probe): one request per call, its answer streamed to
// the caller, every wait bounded. Blocking: call it on a worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace quarn::os {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpGet {
  std::string url;
  std::vector<HttpHeader> headers;
  // Until the connection (with its TLS handshake) stands, and until the whole
  // answer is in; running past either stops the transfer with an error.
  std::chrono::milliseconds connect_limit{30000};
  std::chrono::milliseconds total_limit{30000};
  // Once connected, the longest wait for the answer's next bytes; 0: none.
  std::chrono::milliseconds stall_limit{0};
  // The address and every redirect must use https.
  bool https_only = false;
  // Redirects the client follows itself; past that a redirect is the answer.
  unsigned max_redirects = 0;
  // false: straight to the server, whatever proxy the desktop names.
  bool use_system_proxy = true;
  // A PEM file whose certificate authority is the only one trusted, for a
  // local test server; empty: the system's authorities.
  std::string trusted_ca_file;
};

struct HttpAnswerHead {
  unsigned status = 0;
  std::string reason;
  std::optional<std::uint64_t> content_length;  // when the server gave one
};

// What a GET does with its answer, on the calling thread: `head` once, then
// `body` for each chunk in order. An error from either stops the transfer and
// becomes the GET's error. A null `body` reads no body at all.
struct HttpAnswerSink {
  std::function<Status(const HttpAnswerHead&)> head;
  std::function<Status(std::span<const std::uint8_t>)> body;
};

// Fails with a text saying what failed: the address, the connection or TLS, a
// time limit, a refused redirect, or the sink's own error.
Status http_get(const HttpGet& request, const HttpAnswerSink& sink);

}  // namespace quarn::os
