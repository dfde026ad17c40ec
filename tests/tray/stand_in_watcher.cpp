// See stand_in_watcher.h.
#include "tests/tray/stand_in_watcher.h"

#include "tests/bridge/web_view_shell.h"

namespace quarn::testing {
namespace {

// The one interface the watcher publishes. Both of its methods take exactly one string argument,
// which is why on_method can read any incoming call with "(&s)" without first checking which
// method it is.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

// Holds the reply to one call() on that call's own stack frame. The reply callback fills it and
// sets `done`, and call() spins the loop until then; `result` stays null when the call failed, and
// `failure` then holds the error text.
struct Pending {
  bool done = false;
  GVariant* result = nullptr;
  std::string failure;
};

}  // namespace

// g_test_dbus_up starts the private daemon and points the process's session-bus address at it, so
// connections opened afterwards, the watcher's included, land on this bus.
PrivateSessionBus::PrivateSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }

PrivateSessionBus::~PrivateSessionBus() {
  g_test_dbus_down(bus_);
  g_object_unref(bus_);
}

// Opens a connection of its own to whatever the session-bus address names at this moment, so a
// PrivateSessionBus must already be up for the watcher to join that bus.
StandInWatcher::StandInWatcher() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // MESSAGE_BUS_CONNECTION makes the connection introduce itself to the daemon and receive a
  // unique name, which g_bus_own_name_on_connection needs later.
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  connection_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
  g_free(address);
  // With no connection nothing is registered or owned, `owned_` stays false, and ready() simply
  // times out.
  if (connection_ == nullptr) return;
  // Static, so the XML is parsed once per process and the table outlives this constructor; every
  // watcher shares both.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&StandInWatcher::on_method, nullptr, nullptr, {}};
  // `this` is the user data that on_method casts back, so method calls reach this object for as
  // long as the registration lives.
  registration_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  // `owned_` becomes true only in the name-acquired callback; no lost-name handler is given, so it
  // never flips back.
  name_ = g_bus_own_name_on_connection(
      connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StandInWatcher*>(self)->owned_ = true; },
      nullptr, this, nullptr);
}

// Watches and the owned name are dropped before the connection closes, so none of their callbacks
// can reach this object afterwards.
StandInWatcher::~StandInWatcher() {
  for (unsigned watch : watches_) g_bus_unwatch_name(watch);
  if (name_ != 0) g_bus_unown_name(name_);
  if (connection_ == nullptr) return;
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool StandInWatcher::spin_until(const std::function<bool()>& done, double seconds) {
  // Spinning is delegated, so the watcher's callbacks run on whichever loop the shell's own waits
  // drive.
  return WebViewShell::spin_until(done, seconds);
}

bool StandInWatcher::ready(double seconds) {
  return spin_until([this] { return owned_; }, seconds);
}

void StandInWatcher::on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StandInWatcher*>(data);
  const char* service = nullptr;
  // "&s" borrows the string from `parameters`, so `service` is only valid while the call is being
  // handled.
  g_variant_get(parameters, "(&s)", &service);
  // Only item registrations are recorded; RegisterStatusNotifierHost just gets the empty reply
  // below.
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    // A path alone names an object of the caller; a name stands for itself.
    const std::string name = service[0] == '/' ? sender : service;
    // `registered_` keeps the string exactly as sent. If a sender ":1.7" registers
    // "/StatusNotifierItem", ":1.7" is the name watched; "org.kde.StatusNotifierItem-5-1" is
    // watched as itself.
    self->registered_.push_back(service);
    // One watch a name, however often it registers.
    if (!self->watched_.insert(name).second) {
      // A second registration of the same name is still listed in `registered_`, but adds no
      // watch, so each name can enter `gone_` at most once.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // Only a vanished handler is given. As GLib does, it also fires if the name is already unowned
    // when the watch starts.
    self->watches_.push_back(g_bus_watch_name_on_connection(
        self->connection_, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar* vanished, gpointer watcher) {
          static_cast<StandInWatcher*>(watcher)->gone_.push_back(vanished);
        },
        self, nullptr));
  }
  // Both methods answer with an empty reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// The caller owns the returned reference. A floating `parameters` is consumed by
// g_dbus_connection_call.
GVariant* StandInWatcher::call(const std::string& service, const char* path, const char* interface,
                               const char* method, GVariant* parameters, std::string* failure) {
  Pending pending;
  g_dbus_connection_call(
      connection_, service.c_str(), path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        GError* error = nullptr;
        p->result = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error != nullptr) {
          p->failure = error->message;
          g_error_free(error);
        }
        p->done = true;
      },
      &pending);
  // The 10-second spin is longer than the 5000 ms call timeout, so a silent peer normally ends in
  // a timeout error before the spin ends.
  spin_until([&] { return pending.done; }, 10);
  // Written on success too, where it is left empty.
  if (failure != nullptr) *failure = pending.failure;
  return pending.result;
}

GVariant* StandInWatcher::item_property(const std::string& service, const char* name) {
  GVariant* answer = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (answer == nullptr) return nullptr;
  GVariant* value = nullptr;
  // Properties.Get answers "(v)"; the inner value is returned as a new reference for the caller to
  // unref, e.g. a string for "Title".
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

std::vector<StandInWatcher::MenuEntry> StandInWatcher::menu_items(const std::string& service,
                                                                  const std::string& path) {
  std::vector<MenuEntry> items;
  // GetLayout(parent 0, depth 1, no property filter) asks for the root and its direct children
  // with all their properties.
  GVariant* answer = call(service, path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, 1, g_variant_new_strv(nullptr, 0)));
  if (answer == nullptr) return items;
  // The reply is "(u(ia{sv}av))": child 1 is the root layout, and that layout's child 2 is its
  // children array.
  GVariant* layout = g_variant_get_child_value(answer, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child comes boxed in a variant and unwraps to "(ia{sv}av)".
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* props = nullptr;
    // The null for "av" skips grandchildren, which this reads only to depth one.
    g_variant_get(child, "(i@a{sv}av)", &entry.id, &props, nullptr);
    const gchar* text = nullptr;
    if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
    // "toggle-type" is checked first, so a check item reports "checkmark", while a separator,
    // having no toggle type, reports its "type".
    if (g_variant_lookup(props, "toggle-type", "&s", &text) || g_variant_lookup(props, "type", "&s", &text)) {
      entry.type = text;
    }
    items.push_back(std::move(entry));
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(answer);
  return items;
}

bool StandInWatcher::click_menu_item(const std::string& service, const std::string& path, int id) {
  // dbusmenu Event arguments: the item id, the event name, an int32 0 as event data, and timestamp
  // 0.
  GVariant* done = call(service, path.c_str(), "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
  if (done == nullptr) return false;
  g_variant_unref(done);
  return true;
}

}  // namespace quarn::testing
