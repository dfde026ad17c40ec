#include "os/posix/native_file_chooser.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "os/main_thread.h"

namespace quarn::os {
namespace {

// A worker gives up when the event loop has not taken the request by then: the
// loop is stopped or stuck, and the chooser "cannot be shown".
constexpr auto kLoopPickUpTimeout = std::chrono::seconds(10);

struct ChooserState {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool abandoned = false;
  bool finished = false;
  std::optional<std::string> path;

  void finish(std::optional<std::string> chosen) {
    std::lock_guard lock(mutex);
    path = std::move(chosen);
    finished = true;
    changed.notify_all();
  }
};

std::optional<std::string> chosen_path(GtkFileChooser* chooser, gint response) {
  if (response != GTK_RESPONSE_ACCEPT) return std::nullopt;
  // Files outside the local file system have no path: treated as no choice.
  gchar* filename = gtk_file_chooser_get_filename(chooser);
  if (filename == nullptr) return std::nullopt;
  std::string path(filename);
  g_free(filename);
  return path;
}

// On the main thread: shows the chooser and returns; the response finishes `state`.
void show_chooser(const std::function<GtkFileChooserNative*()>& make_chooser,
                  const std::shared_ptr<ChooserState>& state) {
  if (gdk_display_get_default() == nullptr) {
    state->finish(std::nullopt);
    return;
  }
  GtkFileChooserNative* chooser = make_chooser();
  auto* held = new std::shared_ptr<ChooserState>(state);
  g_signal_connect_data(
      chooser, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* pick = static_cast<std::shared_ptr<ChooserState>*>(data);
        (*pick)->finish(chosen_path(GTK_FILE_CHOOSER(dialog), response));
        g_object_unref(dialog);
      }),
      held, +[](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<ChooserState>*>(data); },
      GConnectFlags{});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

std::optional<std::string> run_native_file_chooser(std::function<GtkFileChooserNative*()> make_chooser) {
  if (on_main_thread()) {
    // Called from the loop's own thread: waiting for the loop would deadlock,
    // so the chooser runs its own nested loop here.
    if (gdk_display_get_default() == nullptr) return std::nullopt;
    GtkFileChooserNative* chooser = make_chooser();
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
    auto path = chosen_path(GTK_FILE_CHOOSER(chooser), response);
    g_object_unref(chooser);
    return path;
  }

  auto state = std::make_shared<ChooserState>();
  post_to_main_thread([state, make_chooser = std::move(make_chooser)] {
    {
      std::lock_guard lock(state->mutex);
      if (state->abandoned) return;
      state->started = true;
      state->changed.notify_all();
    }
    show_chooser(make_chooser, state);
  });

  std::unique_lock lock(state->mutex);
  if (!state->changed.wait_for(lock, kLoopPickUpTimeout, [&] { return state->started || state->finished; })) {
    state->abandoned = true;
    return std::nullopt;
  }
  state->changed.wait(lock, [&] { return state->finished; });
  return std::move(state->path);
}

}  // namespace quarn::os
