// Drives the desktop's file chooser in tests: finds the open dialog and runs
// the main loop until a condition holds.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quarn::testing {

// The visible file chooser dialogs.
inline std::vector<GtkWidget*> open_choosers() {
  GList* windows = gtk_window_list_toplevels();
  std::vector<GtkWidget*> found;
  for (GList* item = windows; item != nullptr; item = item->next) {
    auto* widget = GTK_WIDGET(item->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_visible(widget)) found.push_back(widget);
  }
  g_list_free(windows);
  return found;
}

// The visible file chooser dialog, if one is open.
inline GtkWidget* open_chooser() {
  const std::vector<GtkWidget*> open = open_choosers();
  return open.empty() ? nullptr : open.back();
}

// Runs the main loop until `done` holds or `timeout` passes.
template <typename Predicate>
bool pump_until(Predicate done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace quarn::testing
