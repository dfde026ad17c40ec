// The HTTP client on WinHTTP: a session per GET, redirects followed by the
// client itself (so each one is checked), nothing decompressed. WinHTTP's own
// time limits bound connecting and each wait for data; a watchdog closes the
// request when the whole transfer runs past its bound, which ends any wait
// WinHTTP is in.
#include "os/http_client.h"

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <thread>

#include "os/io_error.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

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
  // For a handle that the watchdog has closed.
  void forget() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

int milliseconds(std::chrono::milliseconds value) {
  return static_cast<int>(value.count() < 0 ? 0 : (value.count() > 0x7FFFFFFF ? 0x7FFFFFFF : value.count()));
}

// Closes the request once the transfer's bound has passed, unless it has
// finished first; a pending WinHTTP call then fails at once.
class Watchdog {
 public:
  Watchdog(HINTERNET request, std::chrono::steady_clock::time_point deadline)
      : thread_([this, request, deadline] {
          std::unique_lock lock(mutex_);
          if (changed_.wait_until(lock, deadline, [this] { return finished_; })) return;
          fired_ = true;
          WinHttpCloseHandle(request);
        }) {}
  ~Watchdog() { stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Ends the watch; true when the bound passed first and the request is closed.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
  bool fired_ = false;
  std::thread thread_;
};

struct Address {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query
};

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
  address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.target.empty()) address.target = L"/";
  return address;
}

bool header_text_is_clean(const std::string& text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

bool is_redirect(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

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
  const std::wstring wide_base = win32::to_wide(base);
  std::wstring combined(wide_base.size() + location.size() + 16, L'\0');
  DWORD size = static_cast<DWORD>(combined.size());
  if (FAILED(UrlCombineW(wide_base.c_str(), location.c_str(), combined.data(), &size, 0))) return std::nullopt;
  combined.resize(size);
  return win32::from_wide(combined);
}

}  // namespace

Status http_get(const HttpGet& request, const HttpAnswerSink& sink) {
  for (const HttpHeader& field : request.headers) {
    if (field.name.empty() || !header_text_is_clean(field.name) || !header_text_is_clean(field.value) ||
        field.name.find_first_of(" \t:") != std::string::npos) {
      return error("invalid request header " + field.name);
    }
  }
  // WinHTTP trusts the system's authorities only.
  if (!request.trusted_ca_file.empty()) return error("a certificate authority of its own is not supported here");

  const auto deadline = std::chrono::steady_clock::now() + request.total_limit;
  InternetHandle session(WinHttpOpen(L"quarn",
                                     request.use_system_proxy ? WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
                                                              : WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return error("cannot start an HTTP session: " + last_io_error_text());
  const int connect = milliseconds(request.connect_limit);
  const int wait = milliseconds(request.stall_limit.count() > 0 ? request.stall_limit : request.total_limit);
  WinHttpSetTimeouts(session.get(), connect, connect, wait, wait);

  std::string address = request.url;
  for (unsigned redirects = 0;; ++redirects) {
    QUARN_TRY(target, parse_address(address, request));
    InternetHandle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
    if (!connection) return error(last_io_error_text());
    InternetHandle handle(WinHttpOpenRequest(connection.get(), L"GET", target.target.c_str(), L"HTTP/1.1",
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             target.https ? WINHTTP_FLAG_SECURE : 0));
    if (!handle) return error(last_io_error_text());
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    std::wstring extra_headers;
    for (const HttpHeader& field : request.headers) {
      extra_headers += win32::to_wide(field.name) + L": " + win32::to_wide(field.value) + L"\r\n";
    }

    Watchdog watchdog(handle.get(), deadline);
    // Each failure below is read before the watchdog is asked, so a closed
    // handle is never used again.
    const auto stopped = [&](DWORD code, bool connecting) -> Error {
      if (watchdog.stop()) {
        handle.forget();
        return error("timed out after " + std::to_string(request.total_limit.count()) + " ms waiting for " +
                     address);
      }
      if (code == ERROR_WINHTTP_TIMEOUT && connecting) {
        return error("timed out connecting to " + address + " after " +
                     std::to_string(request.connect_limit.count()) + " ms");
      }
      if (code == ERROR_WINHTTP_TIMEOUT && request.stall_limit.count() > 0) {
        return error("the transfer from " + address + " stalled: nothing arrived for " +
                     std::to_string(request.stall_limit.count()) + " ms");
      }
      return error(io_error_text(static_cast<int>(code)));
    };
    if (!WinHttpSendRequest(handle.get(), extra_headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra_headers.c_str(),
                            static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      return stopped(GetLastError(), true);
    }
    if (!WinHttpReceiveResponse(handle.get(), nullptr)) return stopped(GetLastError(), false);
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
      return stopped(GetLastError(), false);
    }

    if (is_redirect(status) && redirects < request.max_redirects) {
      const auto location = header(handle.get(), WINHTTP_QUERY_LOCATION);
      if (!location) return error("redirect from " + address + " without a Location");
      auto next = resolved(address, *location);
      if (!next) return error("redirect from " + address + " to an invalid address");
      if (watchdog.stop()) {
        handle.forget();
        return error("timed out after " + std::to_string(request.total_limit.count()) + " ms waiting for " + address);
      }
      address = std::move(*next);
      continue;
    }
    if (is_redirect(status) && request.max_redirects > 0) return error("too many redirects from " + request.url);

    HttpAnswerHead head;
    head.status = status;
    if (const auto reason = header(handle.get(), WINHTTP_QUERY_STATUS_TEXT)) head.reason = win32::from_wide(*reason);
    if (const auto length = header(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH)) {
      head.content_length = std::wcstoull(length->c_str(), nullptr, 10);
    }
    Status outcome = sink.head ? sink.head(head) : ok_status();
    if (outcome && sink.body) {
      std::vector<std::uint8_t> chunk(kReadChunk);
      std::uint64_t received = 0;
      for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(handle.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got)) {
          return stopped(GetLastError(), false);
        }
        if (got == 0) {
          if (head.content_length && received != *head.content_length) {
            outcome = error("the connection to " + address + " ended after " + std::to_string(received) + " of " +
                            std::to_string(*head.content_length) + " bytes");
          }
          break;
        }
        received += got;
        outcome = sink.body(std::span<const std::uint8_t>(chunk.data(), got));
        if (!outcome) break;
      }
    }
    if (watchdog.stop()) handle.forget();
    return outcome;
  }
}

}  // namespace quarn::os
