// See status_notifier_item.h.
#include "shell/groups/tray/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <atomic>

namespace quarn::shell::tray {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Hosts draw tray icons at a few dozen pixels: a larger picture goes scaled
// down, sparing every host a message of megabytes.
constexpr std::uint32_t kMaxIconSide = 128;

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewMenu"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info->interfaces[0];
}

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(std::string id, Events events) {
  GError* failure = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  GDBusConnection* connection = nullptr;
  if (address != nullptr) {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, &failure);
    g_free(address);
  }
  if (connection == nullptr) {
    std::string text = std::string("cannot show a tray icon without the desktop's session bus: ") + failure->message;
    g_error_free(failure);
    return error(std::move(text));
  }
  // The connection's own messages run on the main loop, like every handler here.
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(id), std::move(events), connection));
  g_object_unref(connection);

  static const GDBusInterfaceVTable vtable = {&StatusNotifierItem::on_method, &StatusNotifierItem::on_property,
                                              nullptr, {}};
  item->registration_ =
      g_dbus_connection_register_object(item->connection_, kItemPath, interface_info(), &vtable, item.get(), nullptr,
                                        &failure);
  if (item->registration_ == 0) {
    std::string text = std::string("cannot show a tray icon: ") + failure->message;
    g_error_free(failure);
    return error(std::move(text));
  }
  StatusNotifierItem* self = item.get();
  QUARN_TRY(menu, DbusMenu::publish(item->connection_, kMenuPath, [self](const std::shared_ptr<menu::Node>& chosen) {
              if (self->events_.menu_chosen) self->events_.menu_chosen(chosen);
            }));
  item->menu_ = std::move(menu);
  item->own_name();
  item->host_watch_ = g_bus_watch_name_on_connection(
      item->connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        auto* icon = static_cast<StatusNotifierItem*>(data);
        icon->host_present_ = true;
        icon->register_with_host();
      },
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<StatusNotifierItem*>(data)->host_present_ = false; },
      item.get(), nullptr);
  return item;
}

StatusNotifierItem::StatusNotifierItem(std::string id, Events events, GDBusConnection* connection)
    : id_(std::move(id)), events_(std::move(events)), connection_(G_DBUS_CONNECTION(g_object_ref(connection))) {
  static std::atomic<unsigned> count{0};
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (host_watch_ != 0) g_bus_unwatch_name(host_watch_);
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  menu_.reset();
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  // Closing drops the name at once, so hosts forget the icon.
  g_dbus_connection_close(connection_, nullptr, nullptr, nullptr);
  g_object_unref(connection_);
}

void StatusNotifierItem::own_name() {
  if (name_owner_ != 0) return;
  name_owner_ = g_bus_own_name_on_connection(
      connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
      [](GDBusConnection*, const gchar*, gpointer data) {
        auto* icon = static_cast<StatusNotifierItem*>(data);
        icon->name_owned_ = true;
        icon->register_with_host();
      },
      [](GDBusConnection*, const gchar*, gpointer data) { static_cast<StatusNotifierItem*>(data)->name_owned_ = false; },
      this, nullptr);
}

void StatusNotifierItem::register_with_host() {
  if (!visible_ || !name_owned_ || !host_present_) return;
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, parameters, nullptr);
}

void StatusNotifierItem::set_icon(std::optional<Image> icon) {
  icon_ = std::move(icon);
  emit("NewIcon");
}

void StatusNotifierItem::set_title(std::string title) {
  title_ = std::move(title);
  emit("NewTitle");
}

void StatusNotifierItem::set_tooltip(std::string tooltip) {
  tooltip_ = std::move(tooltip);
  emit("NewToolTip");
}

void StatusNotifierItem::set_menu(std::shared_ptr<menu::Node> menu) {
  has_menu_ = menu != nullptr;
  menu_->show(std::move(menu));
}

void StatusNotifierItem::set_menu_on_left_click(bool on_left) { menu_on_left_click_ = on_left; }

void StatusNotifierItem::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    own_name();
  } else if (name_owner_ != 0) {
    g_bus_unown_name(name_owner_);
    name_owner_ = 0;
    name_owned_ = false;
  }
}

// ARGB32 in network byte order, one pixmap.
GVariant* StatusNotifierItem::icon_pixmaps() const {
  if (!icon_) return no_pixmaps();
  GdkPixbuf* pixbuf = icon_->to_pixbuf();
  const std::uint32_t largest = std::max(icon_->width(), icon_->height());
  if (largest > kMaxIconSide) {
    const double scale = static_cast<double>(kMaxIconSide) / largest;
    GdkPixbuf* smaller = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(icon_->width() * scale)),
                                                 std::max(1, static_cast<int>(icon_->height() * scale)),
                                                 GDK_INTERP_BILINEAR);
    g_object_unref(pixbuf);
    pixbuf = smaller;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  auto* argb = static_cast<guint8*>(g_malloc(static_cast<gsize>(width) * height * 4));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guint8* from = pixels + y * stride + x * channels;
      guint8* to = argb + (static_cast<std::size_t>(y) * width + x) * 4;
      to[0] = channels == 4 ? from[3] : 255;
      to[1] = from[0];
      to[2] = from[1];
      to[3] = from[2];
    }
  }
  g_object_unref(pixbuf);
  GVariant* data = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, argb, static_cast<gsize>(width) * height * 4,
                                           TRUE, g_free, argb);
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, data);
  return g_variant_builder_end(&pixmaps);
}

GVariant* StatusNotifierItem::property(std::string_view name) const {
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(id_.c_str());
  if (name == "Title") return g_variant_new_string(title_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconPixmap") return icon_pixmaps();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName") {
    return g_variant_new_string("");
  }
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(menu_on_left_click_ && has_menu_);
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  return nullptr;
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const char*, const char*, const char*,
                                          const char* property, GError** failure, gpointer data) {
  GVariant* value = static_cast<StatusNotifierItem*>(data)->property(property);
  if (value == nullptr) g_set_error(failure, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
  return value;
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string_view name(method);
  std::optional<Button> button;
  if (name == "Activate") button = Button::left;
  if (name == "SecondaryActivate") button = Button::middle;
  if (name == "ContextMenu") button = Button::right;
  if (!button) {
    // Scrolling over the icon means nothing here.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  gint32 x = 0;
  gint32 y = 0;
  g_variant_get(parameters, "(ii)", &x, &y);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (self->events_.clicked) self->events_.clicked(*button, PhysicalPosition{x, y});
}

}  // namespace quarn::shell::tray
