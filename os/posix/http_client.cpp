// The HTTP client on libsoup 3, which the web engine loads anyway: a session of
// its own per call on the calling thread (no connection outlives the call), the
// synchronous API, and a watchdog thread that cancels the call at its limits.
#include "os/http_client.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn::os {
namespace {

using Clock = std::chrono::steady_clock;

// Enough to keep system calls few on a fast local link, small enough to stay
// out of the way of the caller's memory.
constexpr std::size_t kReadChunk = 256 * 1024;
// libsoup's own flags for HTTP addresses, typed for C++.
constexpr auto kUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);

struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectFree>;
struct UriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using OwnedUri = std::unique_ptr<GUri, UriFree>;

std::string take_message(GError* failure, const char* fallback) {
  std::string text = failure != nullptr && failure->message != nullptr ? failure->message : fallback;
  g_clear_error(&failure);
  return text;
}

// Limits past a year count as none; the clock's arithmetic would overflow.
Clock::time_point deadline_after(Clock::duration limit) {
  constexpr Clock::duration kYear = std::chrono::hours(24 * 365);
  return limit > kYear ? Clock::time_point::max() : Clock::now() + limit;
}

// Cancels the call once a limit has passed: the connect limit until the
// connection stands, then the stall limit between bytes, the total throughout.
class Watchdog {
 public:
  enum class Fired { none, connect, stall, total };

  explicit Watchdog(GCancellable* cancellable, const HttpGet& request)
      : cancellable_(cancellable),
        connect_limit_(request.connect_limit),
        stall_limit_(request.stall_limit),
        total_deadline_(deadline_after(request.total_limit)),
        thread_([this] { watch(); }) {}

  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

  // A new connection (a redirect to another address) gets the connect limit anew.
  void connecting() { set(false, connect_limit_); }
  void connected() { set(true, stall_limit_); }
  // Bytes arrived: the stall limit starts again.
  void progressed() {
    if (stall_limit_.count() > 0) set(true, stall_limit_);
  }
  Fired fired() {
    std::lock_guard lock(mutex_);
    return fired_;
  }

 private:
  void set(bool connected, Clock::duration step_limit) {
    std::lock_guard lock(mutex_);
    const auto earlier = step_deadline_;
    connected_ = connected;
    step_deadline_ = step_limit.count() > 0 ? deadline_after(step_limit) : Clock::time_point::max();
    // A later deadline needs no wake-up: the watchdog finds it when it wakes
    // for the earlier one. Bytes arrive thousands of times per transfer.
    if (step_deadline_ < earlier) changed_.notify_one();
  }

  void watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      const auto deadline = std::min(step_deadline_, total_deadline_);
      if (Clock::now() >= deadline) {
        fired_ = step_deadline_ < total_deadline_ ? (connected_ ? Fired::stall : Fired::connect) : Fired::total;
        g_cancellable_cancel(cancellable_);
        return;
      }
      changed_.wait_until(lock, deadline);
    }
  }

  GCancellable* cancellable_;
  const Clock::duration connect_limit_;
  const Clock::duration stall_limit_;
  const Clock::time_point total_deadline_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Clock::time_point step_deadline_ = Clock::time_point::max();
  bool connected_ = false;
  bool stopping_ = false;
  Fired fired_ = Fired::none;
  std::thread thread_;
};

void on_network_event(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer watchdog) {
  // COMPLETE comes after any proxy negotiation and TLS handshake.
  if (event == G_SOCKET_CLIENT_COMPLETE) static_cast<Watchdog*>(watchdog)->connected();
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<Owned<SoupSession>> new_session(const HttpGet& request) {
  Owned<SoupSession> session(soup_session_new());
  // Bytes as the server sent them: nothing advertises or undoes compression.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  if (!request.use_system_proxy) soup_session_set_proxy_resolver(session.get(), nullptr);
  if (!request.trusted_ca_file.empty()) {
    GError* failure = nullptr;
    GTlsDatabase* authorities = g_tls_file_database_new(request.trusted_ca_file.c_str(), &failure);
    if (authorities == nullptr) {
      return error("cannot read the trusted certificate authority " + request.trusted_ca_file + ": " +
                   take_message(failure, "unreadable"));
    }
    soup_session_set_tls_database(session.get(), authorities);
    g_object_unref(authorities);
  }
  return session;
}

Result<OwnedUri> parse_address(const std::string& text, const HttpGet& request) {
  GError* failure = nullptr;
  OwnedUri uri(g_uri_parse(text.c_str(), kUriFlags, &failure));
  if (!uri) return error("invalid address " + text + ": " + take_message(failure, "cannot parse"));
  const std::string scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  if ((scheme != "https" && scheme != "http") || host == nullptr || *host == '\0') {
    return error("not an http(s) address: " + text);
  }
  if (request.https_only && scheme != "https") return error("refused: " + text + " does not use https");
  return uri;
}

bool header_text_is_clean(const std::string& text) {
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

}  // namespace

Status http_get(const HttpGet& request, const HttpAnswerSink& sink) {
  for (const HttpHeader& header : request.headers) {
    if (header.name.empty() || !header_text_is_clean(header.name) || !header_text_is_clean(header.value) ||
        header.name.find_first_of(" \t:") != std::string::npos) {
      return error("invalid request header " + header.name);
    }
  }
  QUARN_TRY(session, new_session(request));
  Owned<GCancellable> cancellable(g_cancellable_new());
  Watchdog watchdog(cancellable.get(), request);

  const auto stopped = [&](GError* failure, const std::string& address) -> Error {
    switch (watchdog.fired()) {
      case Watchdog::Fired::connect:
        g_clear_error(&failure);
        return error("timed out connecting to " + address + " after " +
                     std::to_string(request.connect_limit.count()) + " ms");
      case Watchdog::Fired::stall:
        g_clear_error(&failure);
        return error("the transfer from " + address + " stalled: nothing arrived for " +
                     std::to_string(request.stall_limit.count()) + " ms");
      case Watchdog::Fired::total:
        g_clear_error(&failure);
        return error("timed out after " + std::to_string(request.total_limit.count()) + " ms waiting for " +
                     address);
      case Watchdog::Fired::none:
        break;
    }
    return error(take_message(failure, "the transfer failed"));
  };

  std::string address = request.url;
  for (unsigned redirects = 0;; ++redirects) {
    QUARN_TRY(uri, parse_address(address, request));
    Owned<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const HttpHeader& header : request.headers) {
      soup_message_headers_replace(headers, header.name.c_str(), header.value.c_str());
    }
    g_signal_connect(message.get(), "network-event", G_CALLBACK(on_network_event), &watchdog);
    watchdog.connecting();

    GError* failure = nullptr;
    Owned<GInputStream> body(soup_session_send(session.get(), message.get(), cancellable.get(), &failure));
    if (!body) {
      soup_session_abort(session.get());
      return stopped(failure, address);
    }
    const unsigned status = soup_message_get_status(message.get());
    SoupMessageHeaders* answer_headers = soup_message_get_response_headers(message.get());

    if (is_redirect(status) && redirects < request.max_redirects) {
      const char* location = soup_message_headers_get_one(answer_headers, "Location");
      if (location == nullptr) return error("redirect from " + address + " without a Location");
      GUri* next = g_uri_parse_relative(uri.get(), location, kUriFlags, nullptr);
      if (next == nullptr) return error("redirect from " + address + " to an invalid address");
      char* next_text = g_uri_to_string(next);
      address = next_text;
      g_free(next_text);
      g_uri_unref(next);
      g_input_stream_close(body.get(), nullptr, nullptr);
      continue;
    }
    if (is_redirect(status) && request.max_redirects > 0) return error("too many redirects from " + request.url);

    HttpAnswerHead head;
    head.status = status;
    if (const char* reason = soup_message_get_reason_phrase(message.get())) head.reason = reason;
    if (soup_message_headers_get_encoding(answer_headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      head.content_length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(answer_headers));
    }
    Status outcome = sink.head ? sink.head(head) : ok_status();
    if (outcome && sink.body) {
      // TLS hands over one record (16 KiB) per read: the chunk is filled from
      // several reads, so the sink sees few, large chunks.
      std::vector<std::uint8_t> chunk(kReadChunk);
      std::size_t filled = 0;
      std::uint64_t received = 0;
      for (;;) {
        const gssize got =
            g_input_stream_read(body.get(), chunk.data() + filled, chunk.size() - filled, cancellable.get(), &failure);
        if (got < 0) {
          outcome = stopped(failure, address);
          break;
        }
        if (got > 0) {
          received += static_cast<std::uint64_t>(got);
          filled += static_cast<std::size_t>(got);
          watchdog.progressed();
          if (filled < chunk.size()) continue;
        }
        if (filled > 0) {
          outcome = sink.body(std::span<const std::uint8_t>(chunk.data(), filled));
          filled = 0;
          if (!outcome) break;
        }
        if (got == 0) {
          // libsoup reports a connection that ended early as the body's end.
          if (head.content_length && received != *head.content_length) {
            outcome = error("the connection to " + address + " ended after " + std::to_string(received) + " of " +
                            std::to_string(*head.content_length) + " bytes");
          }
          break;
        }
      }
    }
    // A body left unread is not drained: the session and its connection end here.
    soup_session_abort(session.get());
    return outcome;
  }
}

}  // namespace quarn::os
