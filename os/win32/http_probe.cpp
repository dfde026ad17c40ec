// The HTTP probe on WinHTTP: a session of its own per call, no proxy, no
// redirects followed, only the status line and headers read. WinHTTP's own
// time limits bound each step, and a watchdog closes the request when the
// whole probe runs past its bound, which ends any wait WinHTTP is in.
#include "os/http_probe.h"

#include <windows.h>
#include <winhttp.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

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
  // For a handle that someone else has closed.
  void forget() { handle_ = nullptr; }

 private:
  HINTERNET handle_;
};

int milliseconds(std::chrono::milliseconds value) {
  return static_cast<int>(value.count() < 0 ? 0 : (value.count() > 0x7FFFFFFF ? 0x7FFFFFFF : value.count()));
}

// Closes the request once the probe's bound has passed, unless the probe has
// finished first; a pending WinHTTP call then fails at once.
class Watchdog {
 public:
  Watchdog(HINTERNET request, std::chrono::milliseconds bound)
      : thread_([this, request, bound] {
          std::unique_lock lock(mutex_);
          if (changed_.wait_for(lock, bound, [this] { return finished_; })) return;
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

}  // namespace

bool http_get_succeeds(const std::string& url, ProbeLimits limits) {
  const std::wstring wide_url = win32::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTP) return false;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  // A proxy would probe its own machine, not this one.
  InternetHandle session(WinHttpOpen(L"quarn", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return false;
  const int connect = milliseconds(limits.connect);
  const int total = milliseconds(limits.total);
  if (!WinHttpSetTimeouts(session.get(), connect, connect, total, total)) return false;
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return false;
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), L"HTTP/1.1",
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!request) return false;
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);

  Watchdog watchdog(request.get(), limits.total);
  DWORD status = 0;
  DWORD size = sizeof status;
  const bool answered =
      WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
      WinHttpReceiveResponse(request.get(), nullptr) &&
      WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  if (watchdog.stop()) {
    request.forget();
    return false;
  }
  if (!answered) return false;
  return status >= 200 && status <= 299;
}

}  // namespace quarn::os
