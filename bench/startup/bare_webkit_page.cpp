// The baseline of the start-up benchmark: the least a WebKitGTK program does to
// show the same page: one window, one web view, the UI's files served from
// memory through a custom scheme. Writes "page loaded: main" when it has loaded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

// Filled once by read_dist before the GTK loop starts and never changed after, so answer can
// stream straight from these strings.
std::map<std::string, std::string> files;  // "/index.html" -> bytes

// Every regular file under the frontend build folder is read whole. Its key is its path relative
// to that folder, with forward slashes and a leading slash, for example "/assets/app.js".
void read_dist() {
  const std::filesystem::path dist(QUARN_FRONTEND_DIST);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files["/" + entry.path().lexically_relative(dist).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), {});
  }
}

// The type is chosen by the text from the last dot: "/assets/app.js" gives ".js" and
// text/javascript, while a path with no dot or an unlisted extension gets
// application/octet-stream.
const char* content_type(const std::string& path) {
  static const std::map<std::string, const char*> types{
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},  {".map", "application/json"}, {".jpg", "image/jpeg"}};
  const auto dot = path.rfind('.');
  const auto found = dot == std::string::npos ? types.end() : types.find(path.substr(dot));
  return found == types.end() ? "application/octet-stream" : found->second;
}

void answer(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // Any path not among the files is answered with index.html, so a route of the page loads the
  // page itself.
  if (!files.contains(path)) path = "/index.html";
  const std::string& body = files[path];
  // With no destroy function, the stream reads body in place; that holds because the map's strings
  // outlive every request.
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_content_type(response, content_type(path));
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  read_dist();
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The scheme is registered as secure and CORS-enabled before the first load, so these settings
  // already apply to index.html.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  webkit_web_context_register_uri_scheme(context, "bare", answer, nullptr, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 392, 520);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and with it the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The unary plus turns the captureless lambda into the plain function pointer that G_CALLBACK
  // casts. The line is written on every finished load, not only the first.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    std::fputs("page loaded: main\n", stderr);
    std::fflush(stderr);
  }), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
