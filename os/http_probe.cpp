// The HTTP probe over the program's HTTP client, with its default way to the
// address (the desktop's proxy, redirects followed); only the status line and
// headers read.
#include "os/http_probe.h"

#include <string_view>

#include "os/http_client.h"

namespace quarn::os {

bool http_get_succeeds(const std::string& url, ProbeLimits limits) {
  if (!std::string_view(url).starts_with("http://")) return false;
  HttpGet get;
  get.url = url;
  get.connect_limit = limits.connect;
  get.total_limit = limits.total;
  get.max_redirects = kProbeRedirects;
  unsigned status = 0;
  HttpAnswerSink sink;
  sink.head = [&status](const HttpAnswerHead& head) {
    status = head.status;
    return ok_status();
  };
  return http_get(get, sink).ok() && status >= 200 && status <= 299;
}

}  // namespace quarn::os
