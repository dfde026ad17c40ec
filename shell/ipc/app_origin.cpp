// Origin test through GLib's RFC 3986 parser.
#include "shell/ipc/app_origin.h"

#include <string>

#include <glib.h>

namespace quarn::shell {

bool is_app_origin(std::string_view uri) {
  // The parser reads a NUL-terminated C string, so text with an embedded NUL would be judged on
  // its prefix alone.
  const std::string text(uri);
  if (text.size() != std::char_traits<char>::length(text.c_str())) return false;  // embedded NUL
  GError* failure = nullptr;
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &failure);
  if (parsed == nullptr) {
    g_clear_error(&failure);
    return false;
  }
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool match = scheme != nullptr && g_ascii_strcasecmp(scheme, "quarn") == 0 && host != nullptr &&
                     g_ascii_strcasecmp(host, "app") == 0 && g_uri_get_port(parsed) == -1 &&
                     g_uri_get_userinfo(parsed) == nullptr;
  g_uri_unref(parsed);
  return match;
}

}  // namespace quarn::shell
