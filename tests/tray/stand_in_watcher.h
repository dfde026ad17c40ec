// A stand-in for the desktop's tray host on the test's private session bus: it
// owns org.kde.StatusNotifierWatcher, records the items that register and the
// names that go away, and reads and clicks items the way a tray host does.
// Everything runs on the calling thread's main loop, which waits spin.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quarn::testing {

// A session bus of the test's own (a private dbus-daemon) for as long as it
// lives: tests that run at once must not meet each other's tray host.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

 private:
  GTestDBus* bus_;
};

class StandInWatcher {
 public:
  StandInWatcher();
  ~StandInWatcher();

  // Waits until the watcher's name is on the bus.
  bool ready(double seconds = 10);
  // The services that registered, in order; those whose name went away since.
  const std::vector<std::string>& registered() const { return registered_; }
  const std::vector<std::string>& gone() const { return gone_; }

  // A method call on `service` answered while the loop spins; null on failure
  // (the error's text in `failure` when given).
  GVariant* call(const std::string& service, const char* path, const char* interface, const char* method,
                 GVariant* parameters, std::string* failure = nullptr);
  // A property of the item `service`.
  GVariant* item_property(const std::string& service, const char* name);

  // The top level of the item's menu at `path`, as a host reads it to draw it.
  struct MenuEntry {
    int id = 0;
    std::string label;
    std::string type;  // the toggle type ("checkmark") or the item type ("separator"), else empty
  };
  std::vector<MenuEntry> menu_items(const std::string& service, const std::string& path);
  // Clicks the item `id` of the menu at `path`; false when the call failed.
  bool click_menu_item(const std::string& service, const std::string& path, int id);

  static bool spin_until(const std::function<bool()>& done, double seconds = 10);

 private:
  static void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  unsigned name_ = 0;
  bool owned_ = false;
  std::vector<unsigned> watches_;
  std::set<std::string> watched_;
  std::vector<std::string> registered_;
  std::vector<std::string> gone_;
};

}  // namespace quarn::testing
