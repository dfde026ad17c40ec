// See status_notifier_item.h.
#include "shell/groups/tray/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <atomic>
#include <map>

namespace quarn::shell::tray {
namespace {

// Every icon is served at this one object path; the bus name a call is addressed to is what tells
// icons apart (see SharedTrayBus::on_call).
constexpr const char* kItemPath = "/StatusNotifierItem";
// Each icon's menu is published under this prefix with a number of its own appended by
// SharedTrayBus::next_menu_path, such as "/MenuBar/1".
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

// The introspection text is parsed once into a function-local static that is kept for the life of
// the program, and its only interface is the one returned.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info->interfaces[0];
}

// An empty array of pixmaps, as a floating value, for every pixmap property that has no picture to
// offer.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// The session bus connection the icons share, with the one object hosts call
// them at. A call reaches the icon whose name it was addressed to; one sent to
// the connection's own unique name reaches the icon when there is only one.
class SharedTrayBus {
 public:
  static Result<std::shared_ptr<SharedTrayBus>> get() {
    // Held weakly, so the bus lives only while some icon holds it: when the last icon goes, the
    // object is unregistered and the connection released, and the next get() connects afresh.
    static std::weak_ptr<SharedTrayBus> running;
    if (auto bus = running.lock()) return bus;
    GError* failure = nullptr;
    // The connection reference returned here is owned by the SharedTrayBus made below and dropped
    // in its destructor.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (connection == nullptr) {
      std::string text = std::string("cannot show a tray icon without the desktop's session bus: ") + failure->message;
      g_error_free(failure);
      return error(std::move(text));
    }
    std::shared_ptr<SharedTrayBus> bus(new SharedTrayBus(connection));
    // Property reads come to the method handler too, where the addressed name is known.
    static const GDBusInterfaceVTable vtable = {&SharedTrayBus::on_call, nullptr, nullptr, {}};
    // The object is registered once per connection, not once per icon. If this fails, `bus` is
    // released on return, and its destructor skips the unregistration (registration_ is still 0)
    // but still drops the connection reference.
    bus->registration_ = g_dbus_connection_register_object(connection, kItemPath, interface_info(), &vtable,
                                                           bus.get(), nullptr, &failure);
    if (bus->registration_ == 0) {
      std::string text = std::string("cannot show a tray icon: ") + failure->message;
      g_error_free(failure);
      return error(std::move(text));
    }
    running = bus;
    return bus;
  }

  ~SharedTrayBus() {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    g_object_unref(connection_);
  }
  SharedTrayBus(const SharedTrayBus&) = delete;
  SharedTrayBus& operator=(const SharedTrayBus&) = delete;

  GDBusConnection* connection() const { return connection_; }
  // A second add under the same name replaces the earlier item; each item removes its name in its
  // own destructor.
  void add(const std::string& name, StatusNotifierItem* item) { items_[name] = item; }
  void remove(const std::string& name) { items_.erase(name); }
  // A path of its own for each icon's menu.
  std::string next_menu_path() { return std::string(kMenuPath) + "/" + std::to_string(++menus_); }

 private:
  explicit SharedTrayBus(GDBusConnection* connection) : connection_(connection) {}

  static void on_call(GDBusConnection*, const char*, const char*, const char* interface, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<SharedTrayBus*>(data);
    // The destination is the bus name the host sent the call to; it can be null, and then only the
    // single-item fallback below can answer.
    const char* addressed = g_dbus_message_get_destination(g_dbus_method_invocation_get_message(invocation));
    StatusNotifierItem* item = nullptr;
    if (addressed != nullptr) {
      const auto found = self->items_.find(addressed);
      if (found != self->items_.end()) item = found->second;
    }
    // A call addressed to the connection's unique name matches no icon name, so it goes to the
    // only icon when exactly one is registered; with two or more it cannot be placed.
    if (item == nullptr && self->items_.size() == 1) item = self->items_.begin()->second;
    if (item == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownObject",
                                                 "no tray icon answers to that name");
      return;
    }
    item->answer(interface, method, parameters, invocation);
  }

  GDBusConnection* connection_;
  unsigned registration_ = 0;
  // Raw pointers keyed by bus name; std::less<> lets the lookup above take the destination's const
  // char* directly.
  std::map<std::string, StatusNotifierItem*, std::less<>> items_;
  // Counts menu paths for the life of this bus only, so numbering restarts at 1 when a new bus is
  // made after the last icon went.
  unsigned menus_ = 0;
};

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::create(std::string id, Events events) {
  // The first icon creates the shared bus; later icons share it.
  QUARN_TRY(bus, SharedTrayBus::get());
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem(std::move(id), std::move(events), bus));
  StatusNotifierItem* self = item.get();
  // The callback captures the raw item pointer; it stays valid because the menu is owned by the
  // item and reset in the item's destructor.
  QUARN_TRY(menu, DbusMenu::publish(item->connection_, item->menu_path_.c_str(),
                                    [self](const std::shared_ptr<menu::Node>& chosen) {
                                      if (self->events_.menu_chosen) self->events_.menu_chosen(chosen);
                                    }));
  item->menu_ = std::move(menu);
  // The item is entered in the bus's map before its name is requested, so a host call that follows
  // the name's acquisition finds it.
  bus->add(item->bus_name_, self);
  item->own_name();
  // Watching the host's name means that a host started after the icon, or restarted, gets the icon
  // registered again, while a vanishing host only clears the flag.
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

StatusNotifierItem::StatusNotifierItem(std::string id, Events events, std::shared_ptr<SharedTrayBus> bus)
    : id_(std::move(id)), events_(std::move(events)), bus_(std::move(bus)), connection_(bus_->connection()) {
  // Counts icons across the whole process, so two icons never share a name, even when they were
  // made on different buses.
  static std::atomic<unsigned> count{0};
  // For example, the third icon of process 4242 becomes "org.kde.StatusNotifierItem-4242-3".
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  menu_path_ = bus_->next_menu_path();
}

StatusNotifierItem::~StatusNotifierItem() {
  // The watch is dropped first so that no callback can reach this object while it is being torn
  // down.
  if (host_watch_ != 0) g_bus_unwatch_name(host_watch_);
  // Releasing the name is what tells hosts that the icon went.
  if (name_owner_ != 0) g_bus_unown_name(name_owner_);
  // The menu goes before the item leaves the bus's map, while the connection is still held through
  // bus_.
  menu_.reset();
  bus_->remove(bus_name_);
}

void StatusNotifierItem::own_name() {
  // The guard keeps a name that is held or pending from being requested twice; set_visible(false)
  // clears it, so that showing again can own the name anew.
  if (name_owner_ != 0) return;
  // DO_NOT_QUEUE means that a name already taken makes the lost-name callback clear name_owned_
  // instead of waiting in line for the name.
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
  // Registration needs all three conditions: the icon is visible, its name is owned, and a host
  // runs. The name-acquired and host-appeared callbacks both call this, so whichever of them comes
  // last does the registering.
  if (!visible_ || !name_owned_ || !host_present_) return;
  // The call is sent without a reply handler, so whatever the host answers, error or not, is
  // ignored.
  g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         nullptr, nullptr);
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  // A null destination broadcasts the signal, and a null parameters value sends a signal with no
  // arguments.
  g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, signal, parameters, nullptr);
}

void StatusNotifierItem::set_icon(const std::optional<Image>& icon) {
  icon_ = icon;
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
  // has_menu_ is what ItemIsMenu reports, together with menu_on_left_click_.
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
  // For example, a 512×256 image gives a scale of 0.25 and is sent as 128×64; a 1000×2 image would
  // round its height down to 0, and the std::max keeps it at 1.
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
  // Rows are read by the pixbuf's rowstride, which can be wider than width × channels. Each
  // pixel's R, G, B(, A) bytes are rewritten as A, R, G, B, which is ARGB32 in network byte order;
  // a picture without an alpha channel becomes fully opaque.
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
  // The variant takes over the buffer, and g_free releases it when the variant is freed.
  GVariant* data = g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, argb, static_cast<gsize>(width) * height * 4,
                                           TRUE, g_free, argb);
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  g_variant_builder_add(&pixmaps, "(ii@ay)", width, height, data);
  return g_variant_builder_end(&pixmaps);
}

// Returns a floating value, or null for a name this item does not serve; Category and Status
// always report the same values.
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
  // The tooltip text goes into the title field, between an empty icon name and an empty
  // description.
  if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), tooltip_.c_str(), "");
  // A left click opens the menu only when one is set; otherwise hosts send Activate.
  if (name == "ItemIsMenu") return g_variant_new_boolean(menu_on_left_click_ && has_menu_);
  if (name == "Menu") return g_variant_new_object_path(menu_path_.c_str());
  return nullptr;
}

GVariant* StatusNotifierItem::all_properties() const {
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE_VARDICT);
  // Walking the introspected property list keeps GetAll's answer the same set of properties that
  // the interface declares; a null from property() is skipped.
  for (GDBusPropertyInfo** info = interface_info()->properties; *info != nullptr; ++info) {
    if (GVariant* value = property((*info)->name)) g_variant_builder_add(&all, "{sv}", (*info)->name, value);
  }
  return g_variant_builder_end(&all);
}

void StatusNotifierItem::answer(const char* interface, const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation) {
  const std::string_view name(method);
  if (std::string_view(interface) == "org.freedesktop.DBus.Properties") {
    if (name == "GetAll") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{sv})", all_properties()));
      return;
    }
    const char* asked = nullptr;
    // Get's first argument, the interface name, is ignored. Any other Properties method, such as
    // Set, leaves `asked` null and gets InvalidArgs, as does a Get for an unknown property.
    if (name == "Get") g_variant_get(parameters, "(&s&s)", nullptr, &asked);
    GVariant* value = asked != nullptr ? property(asked) : nullptr;
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "no such property");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    return;
  }
  std::optional<Button> button;
  // Activate is the host's primary click, SecondaryActivate its middle click, and ContextMenu its
  // request for a menu.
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
  // The reply goes out before the callback runs, so the host's call completes however long the
  // callback takes.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (events_.clicked) events_.clicked(*button, PhysicalPosition{x, y});
}

}  // namespace quarn::shell::tray
