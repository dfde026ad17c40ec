#include "os/file_manager.h"

#include <gio/gio.h>

#include <memory>

#include "os/default_browser.h"

namespace quarn::os {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// Only the bus daemon is waited for, never the file manager.
constexpr int kBusDaemonTimeoutMs = 5000;

struct TextFree {
  void operator()(gchar* p) const { g_free(p); }
};
using OwnedText = std::unique_ptr<gchar, TextFree>;

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

// A failed question to the bus daemon counts as "no": the fallback still opens
// the folder.
bool bus_has_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusDaemonTimeoutMs,
                                                nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

bool bus_can_activate(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kBusDaemonTimeoutMs,
                                                nullptr, nullptr);
  if (reply == nullptr) return false;
  const gchar** names = nullptr;
  g_variant_get(reply, "(^a&s)", &names);
  bool found = names != nullptr && g_strv_contains(names, name);
  g_free(names);
  g_variant_unref(reply);
  return found;
}

// True when a file manager on the session bus was asked to show `file`.
bool ask_file_manager(GFile* file) {
  Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  if (!bus_has_owner(bus.get(), kFileManagerName) && !bus_can_activate(bus.get(), kFileManagerName)) return false;
  OwnedText uri(g_file_get_uri(file));
  const gchar* uris[] = {uri.get(), nullptr};
  // No reply callback: the call goes out marked "no reply expected", so the
  // command neither waits for the file manager nor notices its later failure.
  g_dbus_connection_call(bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  // Out of the process before the shared connection may be dropped with it queued.
  g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
  return true;
}

}  // namespace

Status show_file_in_folder(const std::string& path) {
  Owned<GFile> file(g_file_new_for_path(path.c_str()));
  if (ask_file_manager(file.get())) return ok_status();
  Owned<GFile> parent(g_file_get_parent(file.get()));
  OwnedText folder_uri(g_file_get_uri(parent ? parent.get() : file.get()));
  return open_with_default_handler(folder_uri.get());
}

}  // namespace quarn::os
