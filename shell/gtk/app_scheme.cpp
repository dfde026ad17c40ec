// See app_scheme.h. Asset requests never read the request body: a Blob body
// crashes WebKitGTK inside webkit_uri_scheme_request_get_http_body.
#include "shell/gtk/app_scheme.h"

#include <cstdint>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/app/app_address.h"

namespace quarn::shell::gtk {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Serves quarn-scheme requests in WebKitGTK. register_app_scheme marks the scheme secure and
// CORS-enabled and installs a handler that keeps the routes alive through a heap shared_ptr WebKit
// frees; each request goes to answer, which sends reserved paths to the bridge hook and the rest
// to the asset table, and finish builds every response from owned bytes. A path that is not an app
// path, or with no asset table or no matching asset, gets a plain 404.
void finish(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& content_type,
            Bytes bytes) {
  // The length is read before the bytes move, so it is the content length.
  const gsize size = bytes.size();
  // The bytes move to the heap so the GBytes points into them without copying; the free function
  // deletes them when the last reference to the GBytes goes.
  auto* owned = new Bytes(std::move(bytes));
  GBytes* body = g_bytes_new_with_free_func(owned->data(), size,
                                            [](gpointer data) { delete static_cast<Bytes*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  // The stream holds its own reference, so the bytes live as long as the stream.
  g_bytes_unref(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  // The page sees the type only through the headers object; the response takes
  // ownership of the headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static constexpr std::string_view kText = "not found";
  finish(request, 404, "Not Found", "text/plain; charset=utf-8", Bytes(kText.begin(), kText.end()));
}

void answer(WebKitURISchemeRequest* request, const AppSchemeRoutes& routes) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A null URI is treated as the empty string and judged like any other.
  const auto path = app_request_path(uri ? uri : "");
  if (!path) {
    finish_not_found(request);
    return;
  }
  const WebViewHooks& hooks = routes.hooks;
  // Reserved paths go to the hook only when both a prefix and a handler are set; the request is
  // not finished here, so the hook must finish it.
  if (!hooks.reserved_prefix.empty() && hooks.on_reserved_request && path->starts_with(hooks.reserved_prefix)) {
    hooks.on_reserved_request(request);
    return;
  }
  if (!routes.assets) {
    finish_not_found(request);
    return;
  }
  auto resolved = resolve_request(*routes.assets, *path);
  if (!resolved) {
    finish_not_found(request);
    return;
  }
  finish(request, 200, "OK", resolved->content_type, std::move(resolved->bytes));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AppSchemeRoutes> routes) {
  const std::string scheme(kAppAddressScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: pages get secure-context APIs. CORS-enabled: module scripts and fetch.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // The shared_ptr lives on the heap as the handler's user data; WebKit calls the destroy function
  // with it, which releases the routes.
  auto* held = new std::shared_ptr<const AppSchemeRoutes>(std::move(routes));
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        answer(request, **static_cast<std::shared_ptr<const AppSchemeRoutes>*>(data));
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<const AppSchemeRoutes>*>(data); });
}

}  // namespace quarn::shell::gtk
