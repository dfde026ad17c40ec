// See web_context.h.
#include "shell/gtk/web_context.h"

#include <string>

#include <webkit2/webkit2.h>

namespace quarn::shell::gtk {

namespace {

// The identifier becomes a folder name: it must not climb or nest.
bool usable_as_folder_name(std::string_view identifier) {
  // Rejects only what would leave or deepen the base folder: empty, ".", "..", any slash, or an
  // embedded NUL. Names like ".app" or ones with backslashes pass.
  return !identifier.empty() && identifier != "." && identifier != ".." &&
         identifier.find('/') == std::string_view::npos && identifier.find('\0') == std::string_view::npos;
}

std::string folder_under(const char* base, std::string_view identifier) {
  // Joins with one separator: base "/data" and "demo" give "/data/demo". g_build_filename
  // allocates, so the copy is taken and the buffer freed.
  gchar* joined = g_build_filename(base, std::string(identifier).c_str(), nullptr);
  std::string folder(joined);
  g_free(joined);
  return folder;
}

}  // namespace

Result<WebKitWebContext*> create_web_context(std::string_view identifier) {
  if (!usable_as_folder_name(identifier)) {
    return error("the identifier \"" + std::string(identifier) + "\" cannot name the program's data folder");
  }
  const std::string data = folder_under(g_get_user_data_dir(), identifier);
  const std::string cache = folder_under(g_get_user_cache_dir(), identifier);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager, so this one is released right away.
  g_object_unref(manager);
  return context;
}

}  // namespace quarn::shell::gtk
