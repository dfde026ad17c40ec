// The HTTP client on WinHTTP: a session per GET, redirects followed by the
// client itself (so each one is checked), nothing decompressed. The transfer
// runs on a thread of its own while the caller keeps the time limits: when one
// passes, the caller stops taking the transfer's answers (its sink is never
// called again), closes the request and returns; the thread ends whenever
// WinHTTP lets go. WinHTTP's own time limits are set too, but not every
// implementation keeps them, and a pending call may not end when its handle
// is closed.
#include "os/http_client.h"

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <memory>
#include <mutex>
#include <thread>

#include "os/io_error.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

using Clock = std::chrono::steady_clock;
// Each WinHttpReadData call fills at most this many bytes (65536), so the body sink sees the body
// in pieces of up to 64 KiB.
constexpr std::size_t kReadChunk = 64 * 1024;

// Owns one WinHTTP handle and closes it when destroyed; copying is deleted so that a handle is
// closed only once.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // For a handle someone else has closed.
  void forget() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

// Clamps a duration to the int range WinHttpSetTimeouts takes: -5 ms becomes 0, and 3,000,000,000
// ms becomes 2147483647.
int milliseconds(std::chrono::milliseconds value) {
  return static_cast<int>(value.count() < 0 ? 0 : (value.count() > 0x7FFFFFFF ? 0x7FFFFFFF : value.count()));
}

struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query
};

// The lengths of -1 make WinHttpCrackUrl point into `wide` rather than copy, so the strings must
// be built while `wide` lives. A scheme other than http or https, or an empty host, is an error.
// With https_only, plain http is refused, and this runs again for every redirect target.
Result<Address> parse_address(const std::string& text, const HttpGet& request) {
  const std::wstring wide = win32::to_wide(text);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) return error("invalid address " + text);
  const bool https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  if ((!https && parts.nScheme != INTERNET_SCHEME_HTTP) || parts.dwHostNameLength == 0) {
    return error("not an http(s) address: " + text);
  }
  if (request.https_only && !https) return error("refused: " + text + " does not use https");
  Address address{https, std::wstring(parts.lpszHostName, parts.dwHostNameLength), parts.nPort,
                  std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength)};
  // The target is the path followed by the query; when both are empty it becomes "/".
  address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.target.empty()) address.target = L"/";
  return address;
}

// The string_view of length 3 keeps the NUL in the set. A CR or LF would end a header line early
// inside the extra_headers text that run_transfer builds.
bool header_text_is_clean(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The first call only measures. Only ERROR_INSUFFICIENT_BUFFER with a non-zero size means the
// header is present. The size is in bytes and includes the terminator; after the second call it
// excludes it, so "OK" gives 6 and then 4 bytes, which the resize turns into 2 characters.
std::optional<std::wstring> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// `location` taken relative to `base`.
std::optional<std::string> resolved(const std::string& base, const std::wstring& location) {
  // The buffer is sized from both inputs plus 16 characters; when UrlCombineW fails for any
  // reason, this yields none and the redirect is reported as invalid.
  const std::wstring wide_base = win32::to_wide(base);
  std::wstring combined(wide_base.size() + location.size() + 16, L'\0');
  DWORD size = static_cast<DWORD>(combined.size());
  if (FAILED(UrlCombineW(wide_base.c_str(), location.c_str(), combined.data(), &size, 0))) return std::nullopt;
  combined.resize(size);
  return win32::from_wide(combined);
}

// What the transfer thread and the waiting caller share.
struct Transfer {
  explicit Transfer(HttpGet get, HttpAnswerSink answer_sink) : request(std::move(get)), sink(std::move(answer_sink)) {}
  const HttpGet request;
  const HttpAnswerSink sink;

  // Guards every field below. `request` and `sink` are const and are read without it.
  std::mutex mutex;
  std::condition_variable changed;
  bool abandoned = false;  // the caller has returned: the sink is off limits
  bool finished = false;
  // Set by the thread when run_transfer fails, just before `finished`.
  std::optional<Error> failure;
  std::string address;  // the address being fetched (redirects change it)
  // Chooses between the caller's limits: the connect limit before the request is sent, the stall
  // limit after.
  bool connected = false;
  Clock::time_point last_progress = Clock::now();
  HINTERNET request_handle = nullptr;  // closed by the caller when it gives up
  bool closed_by_caller = false;

  // Runs a sink step unless the caller has gone; the caller waits for it.
  Status call_sink(const std::function<Status()>& step) {
    // The mutex stays held while the step runs. The caller sets `abandoned` under the same mutex,
    // so it cannot return while a sink step is still in progress.
    std::lock_guard lock(mutex);
    if (abandoned) return error("abandoned");
    return step();
  }
  // Waking the caller lets it see `finished` without waiting out its 50 ms tick.
  void note(const std::function<void()>& change) {
    std::lock_guard lock(mutex);
    change();
    changed.notify_all();
  }
};

Status transfer_body(Transfer& transfer, HINTERNET handle, const HttpAnswerHead& head, const std::string& address) {
  std::vector<std::uint8_t> chunk(kReadChunk);
  std::uint64_t received = 0;
  for (;;) {
    DWORD got = 0;
    if (!WinHttpReadData(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &got)) {
      return error(io_error_text(static_cast<int>(GetLastError())));
    }
    if (got == 0) {
      // A body that ends short of its Content-Length is an error: 600 of 1000 bytes gives "ended
      // after 600 of 1000 bytes".
      if (head.content_length && received != *head.content_length) {
        return error("the connection to " + address + " ended after " + std::to_string(received) + " of " +
                     std::to_string(*head.content_length) + " bytes");
      }
      return ok_status();
    }
    received += got;
    // Progress is stamped before the sink runs, so a slow sink does not count as a stalled
    // connection.
    transfer.note([&] { transfer.last_progress = Clock::now(); });
    QUARN_TRY(taken, transfer.call_sink([&] {
      return transfer.sink.body(std::span<const std::uint8_t>(chunk.data(), got));
    }));
    (void)taken;
  }
}

// The whole transfer, on its own thread.
Status run_transfer(Transfer& transfer) {
  // `transfer` is kept alive by the thread's shared_ptr, so this reference stays valid even after
  // http_get has returned.
  const HttpGet& request = transfer.request;
  InternetHandle session(WinHttpOpen(L"quarn",
                                     request.use_system_proxy ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
                                                              : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return error("cannot start an HTTP session: " + last_io_error_text());
  const int connect = milliseconds(request.connect_limit);
  // WinHTTP's send and receive limits use the stall limit when one is set, else the total limit:
  // stall 0 and total 30000 give 30000.
  const int wait = milliseconds(request.stall_limit.count() > 0 ? request.stall_limit : request.total_limit);

  std::string address = request.url;
  for (unsigned redirects = 0;; ++redirects) {
    // Each attempt may go to a new host, so `connected` is cleared and the caller applies the
    // connect limit again.
    transfer.note([&] {
      transfer.address = address;
      transfer.connected = false;
    });
    QUARN_TRY(target, parse_address(address, request));
    InternetHandle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
    if (!connection) return error(last_io_error_text());
    InternetHandle handle(WinHttpOpenRequest(connection.get(), L"GET", target.target.c_str(), L"HTTP/1.1",
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             target.https ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return error(last_io_error_text());
    // Automatic redirects are turned off so that every 3xx comes back to this loop and its target
    // is parsed and checked.
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    WinHttpSetTimeouts(handle.get(), connect, connect, wait, wait);
    std::wstring extra_headers;
    for (const HttpHeader& field : request.headers) {
      extra_headers += win32::to_wide(field.name) + L": " + win32::to_wide(field.value) + L"\r\n";
    }
    // Publishing the handle lets the caller close it to cut short a pending call.
    transfer.note([&] { transfer.request_handle = handle.get(); });
    // Whatever ends this attempt, the caller no longer closes the handle, and
    // one the caller has closed is not closed again.
    struct Forget {
      Transfer& transfer;
      InternetHandle& handle;
      // `forget` is declared after `handle`, so this destructor runs first and can null the handle
      // before InternetHandle would close it.
      ~Forget() {
        transfer.note([this] {
          transfer.request_handle = nullptr;
          if (transfer.closed_by_caller) handle.forget();
        });
      }
    } forget{transfer, handle};

    // A header length of -1 tells WinHTTP that the text is NUL-terminated.
    if (!WinHttpSendRequest(handle.get(), extra_headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra_headers.c_str(),
                            static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return error(io_error_text(static_cast<int>(GetLastError())));
    }
    transfer.note([&] {
      transfer.connected = true;
      transfer.last_progress = Clock::now();
    });
    DWORD status = 0;
    // Interim answers (1xx) are followed by the real one.
    do {
      DWORD size = sizeof status;
      if (!WinHttpReceiveResponse(handle.get(), nullptr) ||
          !WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return error(io_error_text(static_cast<int>(GetLastError())));
      }
    } while (status >= 100 && status < 200);

    // With max_redirects 3, redirects 0, 1 and 2 are followed; a fourth 3xx fails below. With 0, a
    // 3xx is handed to the sink as the answer.
    if (is_redirect(status) && redirects < request.max_redirects) {
      const auto location = header(handle.get(), WINHTTP_QUERY_LOCATION);
      if (!location) return error("redirect from " + address + " without a Location");
      // Location is resolved against the current address, so relative targets work after earlier
      // hops.
      auto next = resolved(address, *location);
      if (!next) return error("redirect from " + address + " to an invalid address");
      address = std::move(*next);
      // The connection and request handles of this attempt are closed here; the session is reused.
      continue;
    }
    if (is_redirect(status) && request.max_redirects > 0) return error("too many redirects from " + request.url);

    HttpAnswerHead head;
    head.status = status;
    if (const auto reason = header(handle.get(), WINHTTP_QUERY_STATUS_TEXT)) head.reason = win32::from_wide(*reason);
    if (const auto length = header(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
      head.content_length = std::wcstoull(length->c_str(), nullptr, 10);
    }
    QUARN_TRY(headed, transfer.call_sink([&] { return transfer.sink.head ? transfer.sink.head(head) : ok_status(); }));
    (void)headed;
    // Without a body sink the body is never read.
    if (!transfer.sink.body) return ok_status();
    return transfer_body(transfer, handle.get(), head, address);
  }
}

}  // namespace

Status http_get(const HttpGet& request, const HttpAnswerSink& sink) {
  // Headers are checked before any thread starts, so a bad header never reaches WinHTTP. A name
  // containing a space, tab or colon would change the header line's meaning.
  for (const HttpHeader& field : request.headers) {
    if (field.name.empty() || !header_text_is_clean(field.name) || !header_text_is_clean(field.value) ||
        field.name.find_first_of(" \t:") != std::string::npos) {
      return error("invalid request header " + field.name);
    }
  }
  // WinHTTP trusts the system's authorities only.
  if (!request.trusted_ca_file.empty()) return error("a certificate authority of its own is not supported here");

  // Both the thread and the caller hold the Transfer; whichever ends last frees it.
  auto transfer = std::make_shared<Transfer>(request, sink);
  const Clock::time_point started = Clock::now();
  // The thread is detached because the caller may return while WinHTTP still blocks it.
  std::thread([transfer] {
    Status outcome = run_transfer(*transfer);
    transfer->note([&] {
      if (!outcome) transfer->failure = std::move(outcome).take_error();
      transfer->finished = true;
    });
  }).detach();

  // The lock is released only inside wait_for, so every `note` and sink step runs between the
  // caller's checks.
  std::unique_lock lock(transfer->mutex);
  // The total limit counts from the start; the connect and stall limits count from the last
  // progress the thread noted.
  const auto passed = [&]() -> std::optional<Error> {
    const Clock::time_point now = Clock::now();
    if (now - started >= request.total_limit) {
      return error("timed out after " + std::to_string(request.total_limit.count()) + " ms waiting for " +
                   transfer->address);
    }
    if (!transfer->connected && now - transfer->last_progress >= request.connect_limit) {
      return error("timed out connecting to " + transfer->address + " after " +
                   std::to_string(request.connect_limit.count()) + " ms");
    }
    if (transfer->connected && request.stall_limit.count() > 0 &&
        now - transfer->last_progress >= request.stall_limit) {
      return error("the transfer from " + transfer->address + " stalled: nothing arrived for " +
                   std::to_string(request.stall_limit.count()) + " ms");
    }
    return std::nullopt;
  };
  // Limits are re-checked at least every 50 ms even when the thread reports nothing.
  while (!transfer->finished) {
    if (auto limit = passed()) {
      // Set under the lock, so any later call_sink returns "abandoned" instead of calling the
      // sink.
      transfer->abandoned = true;
      // No handle is published between attempts; otherwise closing it aims to end WinHTTP's
      // pending call, and Forget then avoids a second close.
      if (transfer->request_handle != nullptr) {
        WinHttpCloseHandle(transfer->request_handle);
        transfer->request_handle = nullptr;
        transfer->closed_by_caller = true;
      }
      return std::move(*limit);
    }
    transfer->changed.wait_for(lock, std::chrono::milliseconds(50));
  }
  if (transfer->failure) return std::move(*transfer->failure);
  return ok_status();
}

}  // namespace quarn::os
