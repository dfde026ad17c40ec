// See window_factory.h. A frameless window is an undecorated GtkWindow; a
// transparent one needs an RGBA visual, app-paintable and a clear web view.
#include "shell/gtk/window_factory.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "os/descriptor_limit.h"
#include "shell/app/app_address.h"
#include "shell/window/window_system.h"
#include "shell/gtk/startup_report.h"
#include "shell/gtk/window_traits.h"
#include "shell/resources/resource_limits.h"

namespace quarn::shell::gtk {

namespace {

// The window's WindowLife, for handlers that hold only the GtkWindow; cleared
// when the window is destroyed.
constexpr const char* kLifeKey = "quarn-window-life";

// A WindowRef whose pointers are set by attach once the widgets exist and cleared by detach on
// destroy. Afterwards gtk_window() and web_view() return null, which is how handlers tell a closed
// window.
class GtkWindowRef final : public WindowRef {
 public:
  explicit GtkWindowRef(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  // The web view's label is the window's.
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* web_view() const override { return view_; }

  void attach(GtkWindow* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
  }
  void detach() { attach(nullptr, nullptr); }

 private:
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

#ifndef QUARN_DEVELOPER_EXTRAS
// Builds that do not define it get no inspector.
#define QUARN_DEVELOPER_EXTRAS 0
#endif
// Builds made with QUARN_DEVTOOLS=ON let pages open the web inspector.
constexpr bool kDeveloperExtras = QUARN_DEVELOPER_EXTRAS;

// Lives as long as the GTK window; freed with its "destroy" handler.
struct WindowLife {
  // Shared, so the reference outlives the app forgetting the window until every handler is done.
  std::shared_ptr<GtkWindowRef> ref;
  App* app;
  // Runs when a destroy leaves the app with no windows; run() passes quit_loop.
  std::function<void()> on_last_window_closed;
};

// The order matters. The life key is cleared first, using gtk_window() before detach nulls it, so
// the theme watcher finds nothing. Then the ref is detached, and the app forgets the window before
// the destroyed event. Last, an empty window list ends the program's loop.
void on_destroy(GtkWidget*, gpointer data) {
  auto* life = static_cast<WindowLife*>(data);
  // A local copy keeps the ref alive for the whole handler.
  std::shared_ptr<WindowRef> ref = life->ref;
  g_object_set_data(G_OBJECT(ref->gtk_window()), kLifeKey, nullptr);
  life->ref->detach();
  // Forgotten before the event, so windows().empty() below already counts this window as gone.
  life->app->forget_window(ref->label());
  life->app->window_event(ref, WindowEvent(WindowEvent::Kind::destroyed));
  if (life->app->windows().empty() && life->on_last_window_closed) life->on_last_window_closed();
}

// The desktop's close button: the same request as the page's own close.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* life = static_cast<WindowLife*>(data);
  life->app->request_close(life->ref);
  // TRUE stops GTK's default destroy. The app decides whether and when the window closes.
  return TRUE;
}

// Compares against the last reported values kept in WindowTraits. The first call finds them empty
// and only records, so a new window sends no events. After a pure move, only a moved event goes
// out.
void report_geometry(WindowLife& life, GtkWindow* window) {
  WindowTraits* traits = window_traits(window);
  // Skips a window with no traits, or one the window system no longer reports as open.
  if (traits == nullptr || !window_system::is_open(*life.ref)) return;
  const PhysicalSize size = window_system::inner_size(*life.ref);
  const PhysicalPosition position = window_system::outer_position(*life.ref);
  const double scale = window_system::scale_factor(*life.ref);
  if (traits->reported_scale && *traits->reported_scale != scale) {
    WindowEvent event(WindowEvent::Kind::scale_changed);
    event.size = size;
    event.scale_factor = scale;
    life.app->window_event(life.ref, event);
  }
  if (traits->reported_size && *traits->reported_size != size) {
    WindowEvent event(WindowEvent::Kind::resized);
    event.size = size;
    life.app->window_event(life.ref, event);
  }
  if (traits->reported_position && *traits->reported_position != position) {
    WindowEvent event(WindowEvent::Kind::moved);
    event.position = position;
    life.app->window_event(life.ref, event);
  }
  // Recorded after the events, so the next call compares with what was just reported.
  traits->reported_size = size;
  traits->reported_position = position;
  traits->reported_scale = scale;
}

gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  report_geometry(*static_cast<WindowLife*>(data), GTK_WINDOW(widget));
  // FALSE lets GTK go on handling the configure event.
  return FALSE;
}

// A scale change can arrive without a configure event, so it reports too.
void on_scale_changed(GObject* widget, GParamSpec*, gpointer data) {
  report_geometry(*static_cast<WindowLife*>(data), GTK_WINDOW(widget));
}

gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer data) {
  auto* life = static_cast<WindowLife*>(data);
  WindowEvent focus(WindowEvent::Kind::focus_changed);
  // in is nonzero for focus-in and zero for focus-out.
  focus.focused = event->in != 0;
  life->app->window_event(life->ref, focus);
  return FALSE;
}

// The web view takes the mouse: a press it sees may start a drag of the window.
gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer) {
  // Only a single press is recorded. The extra double- and triple-click events leave the first
  // record in place.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  if (WindowTraits* traits = window_traits(GTK_WINDOW(gtk_widget_get_toplevel(view)))) {
    // Root coordinates are truncated to whole pixels.
    traits->held = MousePress{event->button, static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                              event->time};
  }
  // FALSE, so the page still receives the press.
  return FALSE;
}

gboolean on_release(GtkWidget* view, GdkEventButton*, gpointer) {
  // Any button's release clears the record.
  if (WindowTraits* traits = window_traits(GTK_WINDOW(gtk_widget_get_toplevel(view)))) traits->held.reset();
  return FALSE;
}

// The desktop's theme settings, watched for as long as the window exists.
void watch_theme(GtkWindow* window) {
  // The handlers are tied to the window with g_signal_connect_object, so they disconnect when it
  // goes. They look the life up by key and find null once on_destroy has cleared it.
  GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(window));
  auto changed = +[](GObject*, GParamSpec*, gpointer watched) {
    auto* life = static_cast<WindowLife*>(g_object_get_data(G_OBJECT(watched), kLifeKey));
    if (life == nullptr || !window_system::is_open(*life->ref)) return;
    WindowEvent event(WindowEvent::Kind::theme_changed);
    event.theme = window_system::theme(*life->ref);
    life->app->window_event(life->ref, event);
  };
  // Two settings: the dark-theme preference and the theme name.
  for (const char* signal : {"notify::gtk-application-prefer-dark-theme", "notify::gtk-theme-name"}) {
    g_signal_connect_object(settings, signal, G_CALLBACK(changed), window, GConnectFlags{});
  }
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer label) {
  // Only a finished load is reported. label is the handler's own heap copy of the window label.
  if (event == WEBKIT_LOAD_FINISHED) report_startup("page loaded", *static_cast<std::string*>(label));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* failure, gpointer label) {
  report_startup("page failed", *static_cast<std::string*>(label),
                 std::string(uri ? uri : "") + ": " + (failure ? failure->message : ""));
  // FALSE lets further handlers and WebKit's default behaviour run.
  return FALSE;
}

// The view may outlive the window's own bookkeeping while it is torn down, so
// each handler keeps its own copy of the label.
void connect_with_label(WebKitWebView* view, const char* signal, GCallback handler, const std::string& label) {
  // The string copy is deleted by the closure's destroy notify when the handler is disconnected or
  // the view is finalized.
  g_signal_connect_data(view, signal, handler, new std::string(label),
                        [](gpointer data, GClosure*) { delete static_cast<std::string*>(data); }, GConnectFlags{});
}

// Sets the default size and optional limits. A missing side of a given pair becomes 0 for the
// minimum and G_MAXSHORT for the maximum, so only max_width 800 gives 800x32767.
void apply_geometry(GtkWindow* window, const WindowDefinition& definition) {
  gtk_window_set_default_size(window, static_cast<gint>(definition.width), static_cast<gint>(definition.height));
  GdkGeometry geometry{};
  int hints = 0;
  if (definition.min_width || definition.min_height) {
    geometry.min_width = static_cast<gint>(definition.min_width.value_or(0));
    geometry.min_height = static_cast<gint>(definition.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (definition.max_width || definition.max_height) {
    geometry.max_width = static_cast<gint>(definition.max_width.value_or(G_MAXSHORT));
    geometry.max_height = static_cast<gint>(definition.max_height.value_or(G_MAXSHORT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  // A null geometry widget means the hints apply to the window itself.
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  // Centering wins over x and y, and a position is applied only when both are given.
  if (definition.center) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  } else if (definition.x && definition.y) {
    gtk_window_move(window, static_cast<gint>(*definition.x), static_cast<gint>(*definition.y));
  }
}

void apply_behaviour(GtkWindow* window, const WindowDefinition& definition) {
  gtk_window_set_title(window, definition.title.c_str());
  gtk_window_set_resizable(window, definition.resizable);
  gtk_window_set_decorated(window, definition.decorations);
  gtk_window_set_deletable(window, definition.closable);
  gtk_window_set_focus_on_map(window, definition.focus);
  gtk_window_set_accept_focus(window, definition.focusable);
  gtk_window_set_keep_above(window, definition.always_on_top);
  gtk_window_set_keep_below(window, definition.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, definition.skip_taskbar);
  // Requested before the window is shown, to take effect when it is mapped.
  if (definition.maximized) gtk_window_maximize(window);
  if (definition.fullscreen) gtk_window_fullscreen(window);
}

// Gives the window an RGBA visual where one exists, so alpha reaches the desktop. It also lets the
// page's clear background show through instead of theme paint.
void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  // Without a compositor there is no RGBA visual; the page then paints on black.
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
  // App-paintable, so GTK does not paint the theme background behind the page.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// The default icon, for a window that has none of its own. The pixbuf refers
// to the context's bytes in place; GTK converts them for the window system.
void apply_icon(GtkWindow* window, const std::optional<WindowIcon>& icon) {
  // Skips icons whose byte count is not exactly 4·width·height; 16x16 needs 1024 bytes. This keeps
  // the pixbuf from reading past the vector.
  if (!icon || icon->width == 0 || icon->height == 0 ||
      icon->rgba.size() != std::size_t{4} * icon->width * icon->height)
    return;
  GBytes* pixels = g_bytes_new_static(icon->rgba.data(), icon->rgba.size());
  // Eight bits per channel with alpha, rows of width·4 bytes. The pixbuf holds its own reference
  // to the bytes, so ours is dropped next.
  GdkPixbuf* image = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                               static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
  g_bytes_unref(pixels);
  // The window keeps its own reference, so the local one is released.
  gtk_window_set_icon(window, image);
  g_object_unref(image);
}

// Each view gets new settings. JavaScript stays on unless the definition disables it.
WebKitWebView* create_web_view(WebKitWebContext* web_context, const WindowDefinition& definition) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_enable_developer_extras(settings, kDeveloperExtras);
  // Built with g_object_new so the shared context and the settings are set at construction.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", settings,
                                            nullptr));
  g_object_unref(settings);
  return view;
}

// The scripts the window's creator gave, after the shell's own start scripts:
// top-level documents only, at the start of each.
void add_creator_scripts(WebKitWebView* view, const std::vector<std::string>& scripts) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (const std::string& source : scripts) {
    // Null allow and block lists, so the script runs in every top-level document.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

}  // namespace

// Null for a null window, or one that never had traits attached.
WindowTraits* window_traits(GtkWindow* window) {
  return window != nullptr ? static_cast<WindowTraits*>(g_object_get_data(G_OBJECT(window), "quarn-window-traits"))
                           : nullptr;
}

void attach_window_traits(GtkWindow* window, WindowTraits traits) {
  // Attaching again replaces the traits, and the destroy notify frees the old ones; the last are
  // freed when the window is finalized.
  g_object_set_data_full(G_OBJECT(window), "quarn-window-traits", new WindowTraits(std::move(traits)),
                         [](gpointer data) { delete static_cast<WindowTraits*>(data); });
}

// Steps run in order: check the URL, check free descriptors, register the ref, then build the
// widgets. Then traits, life and handlers are added, hooks and scripts run, the page loads and the
// window shows. Every failure comes before any GTK window exists.
Result<std::shared_ptr<WindowRef>> create_window(const WindowDefinition& definition,
                                                 const WindowServices& services) {
  QUARN_TRY(start_uri, window_start_uri(definition.url));
  // WebKit ends the program when it cannot make the new web process's pipes.
  if (auto free = os::check_free_descriptors(resource_limits::kWindowDescriptors); !free) {
    return error("cannot open the window \"" + definition.label + "\": " + free.error());
  }
  auto ref = std::make_shared<GtkWindowRef>(definition.label);
  // Registration may fail. Nothing GTK-side exists yet to clean up.
  if (auto registered = services.app->register_window(ref); !registered) return std::move(registered).take_error();

  auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  WebKitWebView* view = create_web_view(services.web_context, definition);
  apply_geometry(window, definition);
  apply_behaviour(window, definition);
  apply_icon(window, services.app->context().default_window_icon);
  // Made transparent before the view is added to the window.
  if (definition.transparent) make_transparent(window, view);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Attached before hooks run, so on_created sees a ref with a window and a view.
  ref->attach(window, view);

  WindowTraits traits;
  traits.maximizable = definition.maximizable;
  traits.minimizable = definition.minimizable;
  traits.always_on_top = definition.always_on_top;
  // Attached before the handlers, so the first report_geometry finds traits to compare with.
  attach_window_traits(window, std::move(traits));
  auto* life = new WindowLife{ref, services.app, services.on_last_window_closed};
  // Plain data with no destroy notify: on_destroy clears it, and the closure below frees the life.
  g_object_set_data(G_OBJECT(window), kLifeKey, life);
  // The life goes when the window is finalized, after every handler below.
  g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), life,
                        [](gpointer data, GClosure*) { delete static_cast<WindowLife*>(data); }, GConnectFlags{});
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), life);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), life);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_changed), life);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), life);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), life);
  // The view's handlers take no data; they reach the traits through the view's toplevel.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), nullptr);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_release), nullptr);
  watch_theme(window);
  // Decided at creation: a window made while reporting is off never reports its loads.
  if (startup_report_enabled()) {
    connect_with_label(view, "load-changed", G_CALLBACK(on_load_changed), definition.label);
    connect_with_label(view, "load-failed", G_CALLBACK(on_load_failed), definition.label);
  }
  report_startup("window created", definition.label);

  // The creator hook runs first and the creator's scripts are added after it, which gives the
  // script order described above.
  if (services.hooks && services.hooks->on_created) services.hooks->on_created(view, ref);
  add_creator_scripts(view, definition.initialization_scripts);
  // The page starts loading before anything is shown.
  webkit_web_view_load_uri(view, start_uri.c_str());
  gtk_widget_show(GTK_WIDGET(view));
  // The view is shown on its own, and the window only when the definition asks for it.
  if (definition.visible) gtk_widget_show(GTK_WIDGET(window));
  return std::shared_ptr<WindowRef>(ref);
}

}  // namespace quarn::shell::gtk
