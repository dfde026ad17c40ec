#include "os/posix/native_file_chooser.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "os/main_thread.h"

namespace quarn::os {
namespace {

std::optional<std::string> chosen_path(GtkFileChooser* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  // Files outside the local file system have no path: treated as no choice.
  gchar* filename = gtk_file_chooser_get_filename(chooser);
  if (filename == nullptr) return std::nullopt;
  std::string path(filename);
  g_free(filename);
  return path;
}

// The answer of one open chooser. Should the chooser go without a response,
// the answer still comes, as none.
struct PendingAnswer {
  DialogAnswer answer;

  void give(std::optional<std::string> path) {
    if (DialogAnswer once = std::exchange(answer, nullptr)) once(std::move(path));
  }
  ~PendingAnswer() { give(std::nullopt); }
};

// On the main thread: shows the chooser and returns; its response answers.
void show_now(const std::function<GtkFileChooserNative*()>& make_chooser, DialogAnswer answer) {
  if (gdk_display_get_default() == nullptr) {
    answer(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser = make_chooser();
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        std::optional<std::string> path = chosen_path(GTK_FILE_CHOOSER(dialog), response);
        // The chooser was ours from its creation; the emission keeps it alive until it returns.
        g_object_unref(dialog);
        static_cast<PendingAnswer*>(data)->give(std::move(path));
      }),
      new PendingAnswer{std::move(answer)},
      +[](gpointer data, GClosure*) { delete static_cast<PendingAnswer*>(data); }, GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void show_native_file_chooser(std::function<GtkFileChooserNative*()> make_chooser, DialogAnswer answer) {
  // Always queued, also on the main thread, so the answer never comes inside this call.
  post_to_main_thread([make_chooser = std::move(make_chooser), answer = std::move(answer)]() mutable {
    show_now(make_chooser, std::move(answer));
  });
}

}  // namespace quarn::os
