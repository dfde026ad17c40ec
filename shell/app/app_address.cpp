// See app_address.h.
#include "shell/app/app_address.h"

#include <glib.h>

namespace quarn::shell {

Result<std::string> window_start_uri(std::string_view url) {
  // A scheme before the first "/", "?" or "#" makes the url absolute.
  const auto first_special = url.find_first_of("/?#");
  const auto colon = url.find(':');
  // "mailto:x" and "a:b/c" are rejected. "page?a=b:c" is accepted, because its colon comes after
  // the '?'.
  if (colon != std::string_view::npos && (first_special == std::string_view::npos || colon < first_special)) {
    return error("window url \"" + std::string(url) + "\" is not a page of the application");
  }
  // Only one slash is dropped, so "/index.html" and "index.html" load the same address.
  if (url.starts_with('/')) url.remove_prefix(1);
  std::string uri(kAppAddressOrigin);
  uri += '/';
  uri.append(url);
  return uri;
}

std::optional<std::string> app_request_path(std::string_view uri) {
  // ENCODED: the asset resolution does its own percent-decoding.
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return std::nullopt;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  std::optional<std::string> path;
  // The scheme must match exactly and the host "app" in any ASCII case; any port or user info
  // yields nothing.
  if (scheme && scheme == kAppAddressScheme && host && g_ascii_strcasecmp(host, "app") == 0 &&
      g_uri_get_port(parsed) == -1 && !g_uri_get_userinfo(parsed)) {
    path = g_uri_get_path(parsed);
    if (path->empty()) *path = "/";
    if (const char* query = g_uri_get_query(parsed)) *path += std::string("?") + query;
    if (const char* fragment = g_uri_get_fragment(parsed)) *path += std::string("#") + fragment;
  }
  // path holds its own copies, so releasing the parsed address here leaves it intact.
  g_uri_unref(parsed);
  return path;
}

}  // namespace quarn::shell
