// See update_check.h.
#include "shell/plugins/updater/update_check.h"

#include <algorithm>

namespace quarn::shell::plugins {
namespace {

// The body of one endpoint's answer, whole, or why there is none.
Result<std::string> fetch_description(const std::string& endpoint, const CheckRequest& request) {
  os::HttpGet get;
  get.url = endpoint;
  get.headers = request.headers;
  // The caller's timeout is capped at 30 s, and connecting gets at most 5 s but never more than
  // the whole: 2000 ms gives 2000 and 2000, while 60000 ms gives 30000 and 5000.
  get.total_limit = std::min(request.timeout, kMaxCheckTimeout);
  get.connect_limit = std::min(kCheckConnectLimit, get.total_limit);
  get.https_only = true;
  get.max_redirects = 5;
  get.trusted_ca_file = request.trusted_ca_file;
  std::string body;
  os::HttpAnswerSink sink;
  sink.head = [&endpoint](const os::HttpAnswerHead& head) -> Status {
    if (head.status != 200) {
      return error(endpoint + " answered " + std::to_string(head.status) +
                   (head.reason.empty() ? "" : " " + head.reason));
    }
    // A declared length rejects an oversized answer before any body arrives; the body check below
    // covers answers that declare none.
    if (head.content_length && *head.content_length > kMaxDescriptionBytes) {
      return error("the release description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes");
    }
    return ok_status();
  };
  sink.body = [&body](std::span<const std::uint8_t> bytes) -> Status {
    // Rejects the chunk that would push the total past 1 MiB before appending it.
    if (body.size() + bytes.size() > kMaxDescriptionBytes) {
      return error("the release description is larger than " + std::to_string(kMaxDescriptionBytes) + " bytes");
    }
    body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ok_status();
  };
  QUARN_TRY(fetched, os::http_get(get, sink));
  (void)fetched;
  return body;
}

}  // namespace

Result<std::optional<ReleaseDescription>> check_for_update(const CheckRequest& request,
                                                           const SemanticVersion& current) {
  // Stays the error when `endpoints` is empty; otherwise it ends up holding the last endpoint's
  // fetch error.
  std::string failure = "no update endpoint is configured";
  for (const std::string& endpoint : request.endpoints) {
    auto body = fetch_description(endpoint, request);
    // Only a failed fetch moves on to the next endpoint; a body that does not parse ends the check
    // at once.
    if (!body) {
      failure = body.error();
      continue;
    }
    auto release = parse_release_description(*body, update_platform_key());
    if (!release) return error("update check failed: " + release.error());
    // An equal or older version gives an empty optional, not an error.
    if (!(release->version > current)) return std::optional<ReleaseDescription>();
    return std::optional<ReleaseDescription>(std::move(release).value());
  }
  return error("update check failed: " + failure);
}

}  // namespace quarn::shell::plugins
