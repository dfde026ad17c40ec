// A stand-in file manager: owns org.freedesktop.FileManager1 on the session
// bus and records the ShowItems calls it receives on the main loop.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quarn::testing {

// Runs the default main context until `done` holds or the time is up.
template <typename Predicate>
bool pump_until(Predicate done, double seconds = 10) {
  // Checks done() before every pass; iterations do not block (FALSE), and when one dispatches
  // nothing the loop sleeps 2 ms instead of spinning.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Stores ShowItems calls as they arrive; calls are only handled while the default main context is
// pumped, here through pump_until.
class FakeFileManager {
 public:
  struct Call {
    std::vector<std::string> uris;
    std::string startup_id;
  };

  FakeFileManager() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    // Static because GDBus keeps this pointer for the whole registration; on_call handles every
    // method, and there are no property handlers.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // The object is registered before the name is taken, so a client that finds the name also
    // finds the object.
    registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // The name-acquired callback sets owned_; the constructor pumps until then, so the fake can be
    // reached when it returns, or the EXPECT fails after 10 s.
    owner_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeFileManager*>(self)->owned_ = true; },
        nullptr, this, nullptr);
    EXPECT_TRUE(pump_until([this] { return owned_; }));
  }
  // Tears down in the reverse order of setup, then drops the bus reference taken by
  // g_bus_get_sync.
  ~FakeFileManager() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
  }

  // Answers whatever has arrived once `count` is reached or the time runs out, so callers must
  // check the size.
  std::vector<Call> wait_for_calls(std::size_t count) {
    pump_until([&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    Call call;
    GVariantIter* uris = nullptr;
    const gchar* startup_id = nullptr;
    // "&s" borrows startup_id from parameters; the string array comes back as a new iterator that
    // must be freed.
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    for (const gchar* uri = nullptr; g_variant_iter_next(uris, "&s", &uri);) call.uris.emplace_back(uri);
    g_variant_iter_free(uris);
    call.startup_id = startup_id;
    // Only ShowItems is stored, but every method gets an empty reply so the caller is not left
    // waiting.
    if (std::string(method) == "ShowItems") static_cast<FakeFileManager*>(self)->calls_.push_back(call);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  std::vector<Call> calls_;
};

}  // namespace quarn::testing
