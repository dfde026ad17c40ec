// What the GTK backend keeps beside each shell window that GTK itself does not:
// the switches GTK 3 has no property for, the mouse press a drag starts from,
// and the last geometry reported (to tell a move from a resize).
#pragma once

#include <cstdint>
#include <optional>

#include <gtk/gtk.h>

#include "shell/window/window_geometry.h"

namespace quarn::shell::gtk {

struct MousePress {
  guint button = 0;
  gint x_root = 0;
  gint y_root = 0;
  guint32 time = 0;
};

struct WindowTraits {
  bool maximizable = true;
  bool minimizable = true;
  bool always_on_top = false;
  std::optional<MousePress> held;  // the press not yet released
  std::optional<PhysicalSize> reported_size;
  std::optional<PhysicalPosition> reported_position;
  std::optional<double> reported_scale;
};

// Owned by the window (freed with it). Null for a window the shell did not make.
WindowTraits* window_traits(GtkWindow* window);
void attach_window_traits(GtkWindow* window, WindowTraits traits);

}  // namespace quarn::shell::gtk
