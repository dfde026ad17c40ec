/*
 * Opens a URI with the desktop's default handler for it, or an address with the app registered for
 * http links, through GIO. Each returns ok, or an error carrying GIO's message, with a fixed text
 * when GIO gives none.
 */
#include "os/default_browser.h"

#include <gio/gio.h>

namespace quarn::os {

Status open_with_default_handler(const std::string& uri) {
  GError* failure = nullptr;
  // GIO double-forks the handler, so nothing is left to reap or wait for.
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &failure)) return ok_status();
  std::string text = failure != nullptr && failure->message != nullptr ? failure->message : "launch failed";
  if (failure != nullptr) g_error_free(failure);
  return error(std::move(text));
}

Status open_in_default_browser(const std::string& address) {
  // The app is chosen by the "http" scheme alone, so an https or file address still goes to it.
  GAppInfo* browser = g_app_info_get_default_for_uri_scheme("http");
  if (browser == nullptr) return error("no default web browser is set for http links");
  // The list only borrows address's buffer, and g_list_free releases just the nodes.
  GList* uris = g_list_append(nullptr, const_cast<char*>(address.c_str()));
  GError* failure = nullptr;
  const bool started = g_app_info_launch_uris(browser, uris, nullptr, &failure);
  g_list_free(uris);
  g_object_unref(browser);
  if (started) return ok_status();
  std::string text = failure != nullptr && failure->message != nullptr ? failure->message : "launch failed";
  if (failure != nullptr) g_error_free(failure);
  return error(std::move(text));
}

}  // namespace quarn::os
