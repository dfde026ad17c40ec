// The HTTP probe on libcurl: a fresh easy handle per call that stops as soon as
// the final status and its headers have arrived.
#include "os/http_probe.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

namespace quarn::os {
namespace {

struct ProbeState {
  long status = 0;        // of the latest status line
  long final_status = 0;  // set once the headers of a final answer are complete
};

// "HTTP/1.1 204 No Content" -> 204; 0 for anything else.
long status_of(std::string_view line) {
  if (line.substr(0, 5) != "HTTP/") return 0;
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
  long status = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + (line[i] - '0');
  }
  return status;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<ProbeState*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    // Interim 1xx answers are followed by the real one; a final one ends the
    // probe here, before any body byte is read.
    if (state->status >= 200) {
      state->final_status = state->status;
      return 0;
    }
    return line.size();
  }
  if (const long status = status_of(line); status != 0) state->status = status;
  return line.size();
}

// Reached only when the header callback did not stop the transfer.
std::size_t on_body(char*, std::size_t, std::size_t, void*) { return 0; }

struct EasyHandleFree {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

}  // namespace

bool http_get_succeeds(const std::string& url, ProbeLimits limits) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  const std::unique_ptr<CURL, EasyHandleFree> handle(curl_easy_init());
  if (!handle) return false;
  CURL* easy = handle.get();
  ProbeState state;
  bool set = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1)) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             // A proxy would probe its own machine, not this one.
             curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count())) ==
                 CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  if (!set) return false;
  const CURLcode outcome = curl_easy_perform(easy);
  long status = state.final_status;
  if (status == 0 && outcome == CURLE_OK) {
    if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return false;
  }
  return status >= 200 && status <= 299;
}

}  // namespace quarn::os
