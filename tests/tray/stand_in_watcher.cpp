// See stand_in_watcher.h.
#include "tests/tray/stand_in_watcher.h"

#include <chrono>

namespace quarn::testing {
namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)xml";

struct Pending {
  bool done = false;
  GVariant* result = nullptr;
  std::string failure;
};

}  // namespace

PrivateSessionBus::PrivateSessionBus() : bus_(g_test_dbus_new(G_TEST_DBUS_NONE)) { g_test_dbus_up(bus_); }

PrivateSessionBus::~PrivateSessionBus() {
  g_test_dbus_down(bus_);
  g_object_unref(bus_);
}

StandInWatcher::StandInWatcher() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                       G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  connection_ = g_dbus_connection_new_for_address_sync(address, flags, nullptr, nullptr, nullptr);
  g_free(address);
  if (connection_ == nullptr) return;
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&StandInWatcher::on_method, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info->interfaces[0],
                                                    &vtable, this, nullptr, nullptr);
  name_ = g_bus_own_name_on_connection(
      connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer self) { static_cast<StandInWatcher*>(self)->owned_ = true; },
      nullptr, this, nullptr);
}

StandInWatcher::~StandInWatcher() {
  for (unsigned watch : watches_) g_bus_unwatch_name(watch);
  if (name_ != 0) g_bus_unown_name(name_);
  if (connection_ == nullptr) return;
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool StandInWatcher::spin_until(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool finished = true;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      finished = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return finished;
}

bool StandInWatcher::ready(double seconds) {
  return spin_until([this] { return owned_; }, seconds);
}

void StandInWatcher::on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StandInWatcher*>(data);
  const char* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  if (std::string_view(method) == "RegisterStatusNotifierItem") {
    // A path alone names an object of the caller; a name stands for itself.
    const std::string name = service[0] == '/' ? sender : service;
    self->registered_.push_back(service);
    // One watch a name, however often it registers.
    if (!self->watched_.insert(name).second) {
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    self->watches_.push_back(g_bus_watch_name_on_connection(
        self->connection_, name.c_str(), G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
        [](GDBusConnection*, const gchar* vanished, gpointer watcher) {
          static_cast<StandInWatcher*>(watcher)->gone_.push_back(vanished);
        },
        self, nullptr));
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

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
  spin_until([&] { return pending.done; }, 10);
  if (failure != nullptr) *failure = pending.failure;
  return pending.result;
}

GVariant* StandInWatcher::item_property(const std::string& service, const char* name) {
  GVariant* answer = call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (answer == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

}  // namespace quarn::testing
