// The window system on GTK 3 (X11 or Wayland). GTK works in logical pixels and
// an integer scale per window and monitor: physical = logical * scale.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/window/window_system.h"
#include "shell/gtk/window_traits.h"

namespace quarn::shell::window_system {
namespace {

// Every other function here reaches the GtkWindow through this one; is_open treats a null result
// as a closed window.
GtkWindow* native(const WindowRef& window) { return window.gtk_window(); }

// GTK 3 gives a widget only a whole-number scale, and every conversion between physical and
// logical pixels here uses it.
int scale_of(const WindowRef& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(native(window))); }

// Widens to 64 bits before multiplying so that a large logical size times the scale cannot
// overflow int; for example, 1280x720 at scale 2 gives 2560x1440.
PhysicalSize physical(int width, int height, int scale) {
  return {std::int64_t{width} * scale, std::int64_t{height} * scale};
}

PhysicalPosition physical_at(int x, int y, int scale) { return {std::int64_t{x} * scale, std::int64_t{y} * scale}; }

// Integer division truncates, so odd physical values round down: 1921 at scale 2 gives 960. A
// scale of zero or less divides by 1 instead of by zero.
gint logical(std::int64_t value, int scale) { return static_cast<gint>(value / (scale > 0 ? scale : 1)); }

// Converts with the monitor's own scale rather than a window's. The work area is the geometry
// minus panels and docks. The name is set only for a non-empty model string; otherwise it keeps
// the Monitor default.
Monitor monitor_of(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area{}, work{};
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && *model != '\0') out.name = model;
  out.position = physical_at(area.x, area.y, scale);
  out.size = physical(area.width, area.height, scale);
  out.work_area_position = physical_at(work.x, work.y, scale);
  out.work_area_size = physical(work.width, work.height, scale);
  out.scale_factor = scale;
  return out;
}

// An unrealized window has no GdkWindow, so it reports an empty state with every flag clear.
// Fullscreen and minimized then read as false.
GdkWindowState gdk_state(const WindowRef& window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(native(window)));
  return surface != nullptr ? gdk_window_get_state(surface) : GdkWindowState{};
}

// Frame extents include the window manager's decorations. Before the window is realized, this
// falls back to GtkWindow's own position and size, which leave the decorations out.
GdkRectangle frame_of(const WindowRef& window) {
  GdkRectangle frame{};
  GtkWindow* gtk_window = native(window);
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(gtk_window)); surface != nullptr) {
    gdk_window_get_frame_extents(surface, &frame);
  } else {
    gtk_window_get_position(gtk_window, &frame.x, &frame.y);
    gtk_window_get_size(gtk_window, &frame.width, &frame.height);
  }
  return frame;
}

}  // namespace

bool is_open(const WindowRef& window) { return native(window) != nullptr; }

// GTK 3 has no getter for always-on-top, maximizable or minimizable, so those come from the
// traits. A window the shell did not make has no traits and reports the WindowTraits defaults:
// false, true and true.
bool state(const WindowRef& window, State which) {
  GtkWindow* w = native(window);
  const gtk::WindowTraits* traits = gtk::window_traits(w);
  switch (which) {
    case State::always_on_top: return traits != nullptr ? traits->always_on_top : false;
    case State::closable: return gtk_window_get_deletable(w);
    case State::decorated: return gtk_window_get_decorated(w);
    case State::enabled: return gtk_widget_get_sensitive(GTK_WIDGET(w));
    case State::focused: return gtk_window_is_active(w);
    case State::fullscreen: return (gdk_state(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    case State::maximizable: return traits != nullptr ? traits->maximizable : true;
    case State::maximized: return gtk_window_is_maximized(w);
    case State::minimizable: return traits != nullptr ? traits->minimizable : true;
    case State::minimized: return (gdk_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
    case State::resizable: return gtk_window_get_resizable(w);
    case State::visible: return gtk_widget_get_visible(GTK_WIDGET(w));
  }
  // Reached only for a State value outside the enumerators.
  return false;
}

std::string title(const WindowRef& window) {
  const char* text = gtk_window_get_title(native(window));
  return text != nullptr ? text : "";
}

// The window counts as dark when the application prefers a dark theme or the theme name ends in
// "-dark" or ":dark". For example, "Adwaita-dark" gives "dark" and "Adwaita" gives "light". The
// name from g_object_get is a copy, so it is freed once it has been copied into theme_name.
std::string theme(const WindowRef& window) {
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(native(window)));
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  const std::string theme_name = name != nullptr ? name : "";
  g_free(name);
  const bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
  return dark ? "dark" : "light";
}

// Always a whole number, because GTK 3 scales by integers.
double scale_factor(const WindowRef& window) { return scale_of(window); }

// gdk_window_get_origin gives the client area's origin in root coordinates. Before the window is
// realized, the position GtkWindow keeps is used instead.
PhysicalPosition inner_position(const WindowRef& window) {
  gint x = 0, y = 0;
  if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(native(window))); surface != nullptr) {
    gdk_window_get_origin(surface, &x, &y);
  } else {
    gtk_window_get_position(native(window), &x, &y);
  }
  return physical_at(x, y, scale_of(window));
}

PhysicalPosition outer_position(const WindowRef& window) {
  const GdkRectangle frame = frame_of(window);
  return physical_at(frame.x, frame.y, scale_of(window));
}

// Unlike outer_size, this leaves out the frame, because gtk_window_get_size reports only the
// client area.
PhysicalSize inner_size(const WindowRef& window) {
  gint width = 0, height = 0;
  gtk_window_get_size(native(window), &width, &height);
  return physical(width, height, scale_of(window));
}

PhysicalSize outer_size(const WindowRef& window) {
  const GdkRectangle frame = frame_of(window);
  return physical(frame.width, frame.height, scale_of(window));
}

// Gives the web view's allocation origin, scaled by the window's factor. When the window has no
// web view, the result is (0, 0).
PhysicalPosition webview_position(const WindowRef& window) {
  GtkAllocation area{};
  if (WebKitWebView* view = window.web_view()) gtk_widget_get_allocation(GTK_WIDGET(view), &area);
  return physical_at(area.x, area.y, scale_of(window));
}

// Scaled like webview_position; a window without a web view reports a size of 0x0.
PhysicalSize webview_size(const WindowRef& window) {
  GtkAllocation area{};
  if (WebKitWebView* view = window.web_view()) gtk_widget_get_allocation(GTK_WIDGET(view), &area);
  return physical(area.width, area.height, scale_of(window));
}

// GDK picks the monitor that overlaps the window most. An unrealized window has no surface, so the
// primary monitor stands in.
std::optional<Monitor> current_monitor(const WindowRef& window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(native(window)));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(native(window)));
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (monitor == nullptr) return primary_monitor();
  return monitor_of(monitor);
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display without a primary monitor set (Xvfb) has its first one.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return monitor_of(monitor);
}

// Listed in GDK's monitor index order; an empty list when there is no default display.
std::vector<Monitor> available_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

// Uses a half-open rectangle and takes the first match. A monitor at x 0 with width 1920 contains
// x 1919 but not x 1920, so a point on a shared edge goes to the neighbour.
std::optional<Monitor> monitor_from_point(PhysicalPosition point) {
  for (auto& monitor : available_monitors()) {
    if (point.x >= monitor.position.x && point.y >= monitor.position.y &&
        point.x < monitor.position.x + monitor.size.width && point.y < monitor.position.y + monitor.size.height) {
      return std::move(monitor);
    }
  }
  return std::nullopt;
}

// GDK reports the pointer in logical screen coordinates, so it is scaled by the monitor under it,
// or by 1 when no monitor is found. Without a display, seat or pointer the result is (0, 0).
PhysicalPosition cursor_position() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return {};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  return physical_at(x, y, monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1);
}

void act(const WindowRef& window, Action action) {
  GtkWindow* w = native(window);
  switch (action) {
    case Action::minimize: gtk_window_iconify(w); break;
    case Action::unminimize: gtk_window_deiconify(w); break;
    case Action::maximize: gtk_window_maximize(w); break;
    case Action::unmaximize: gtk_window_unmaximize(w); break;
    case Action::toggle_maximize:
      if (gtk_window_is_maximized(w)) {
        gtk_window_unmaximize(w);
      } else {
        gtk_window_maximize(w);
      }
      break;
    case Action::show:
      gtk_widget_show(GTK_WIDGET(w));
      break;
    case Action::hide: gtk_widget_hide(GTK_WIDGET(w)); break;
    case Action::focus: gtk_window_present(w); break;
    case Action::destroy: gtk_widget_destroy(GTK_WIDGET(w)); break;
    // An open inspector has a web view of its own, so a non-null one means it is open and gets
    // closed; otherwise it is shown.
    case Action::toggle_devtools:
      if (WebKitWebView* view = window.web_view()) {
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        // Only where the build turned the developer extras on; otherwise nothing.
        if (!webkit_settings_get_enable_developer_extras(settings)) break;
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
          webkit_web_inspector_close(inspector);
        } else {
          webkit_web_inspector_show(inspector);
        }
      }
      break;
  }
}

void set_title(const WindowRef& window, std::string_view title) {
  gtk_window_set_title(native(window), std::string(title).c_str());
}

// GTK 3 can set keep-above but cannot read it back, so the value is stored in the traits for
// state(). A window without traits still gets the hint but keeps reporting false.
void set_always_on_top(const WindowRef& window, bool on_top) {
  gtk_window_set_keep_above(native(window), on_top);
  if (gtk::WindowTraits* traits = gtk::window_traits(native(window))) traits->always_on_top = on_top;
}

// Converts using the window's current scale: 2560x1440 at scale 2 becomes a request for 1280x720.
void set_size(const WindowRef& window, PhysicalSize size) {
  const int scale = scale_of(window);
  gtk_window_resize(native(window), logical(size.width, scale), logical(size.height, scale));
}

// An empty hint mask clears any minimum set earlier; with a size, only the min fields are used.
void set_min_size(const WindowRef& window, std::optional<PhysicalSize> size) {
  const int scale = scale_of(window);
  GdkGeometry geometry{};
  if (size) {
    geometry.min_width = logical(size->width, scale);
    geometry.min_height = logical(size->height, scale);
  }
  // No minimum: GTK's own, the size the page's widgets ask for.
  gtk_window_set_geometry_hints(native(window), nullptr, &geometry, size ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
}

// Truncates like set_size: (101, 50) at scale 2 moves the window to logical (50, 25).
void set_position(const WindowRef& window, PhysicalPosition position) {
  const int scale = scale_of(window);
  gtk_window_move(native(window), logical(position.x, scale), logical(position.y, scale));
}

// The window manager accepts a move drag only with the button, root coordinates and timestamp of a
// real press. These come from the press recorded in the traits, so this works only while that
// button is still held.
Status start_dragging(const WindowRef& window) {
  gtk::WindowTraits* traits = gtk::window_traits(native(window));
  if (traits == nullptr || !traits->held) return error("start_dragging needs a mouse button held down on the window");
  // The press is copied before the reset below clears the optional it lives in.
  const gtk::MousePress press = *traits->held;
  // The window manager takes the pointer over; its release may never reach us.
  traits->held.reset();
  gtk_window_begin_move_drag(native(window), static_cast<gint>(press.button), press.x_root, press.y_root, press.time);
  return ok_status();
}

}  // namespace quarn::shell::window_system
