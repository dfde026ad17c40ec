// A tray icon on this desktop: a StatusNotifierItem (org.kde.StatusNotifierItem)
// with its menu in the desktop's menu protocol (dbus_menu.h), registered with
// the desktop's tray host (org.kde.StatusNotifierWatcher) whenever one runs.
// Hosts read its icon, title and tooltip, call it when it is clicked, and draw
// its menu; without a host nothing shows, and the icon appears once one starts.
//
// The icons share the program's one session bus connection, and each owns a
// name of its own on it, "org.kde.StatusNotifierItem-<pid>-<n>": hosts call an
// icon at its name, and forget it when the name goes, which is how hiding and
// removing it reach them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/window/window_geometry.h"
#include "shell/groups/image/image.h"
#include "shell/groups/tray/dbus_menu.h"

namespace quarn::shell::tray {

class SharedTrayBus;

class StatusNotifierItem {
 public:
  enum class Button { left, middle, right };
  struct Events {
    // The host's click at a point of the screen.
    std::function<void(Button button, PhysicalPosition at)> clicked;
    DbusMenu::Clicked menu_chosen;
  };

  // Fails when there is no session bus to publish on.
  static Result<std::unique_ptr<StatusNotifierItem>> create(std::string id, Events events);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void set_icon(const std::optional<Image>& icon);
  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  // A menu or submenu whose items the host shows; null: none.
  void set_menu(std::shared_ptr<menu::Node> menu);
  // Whether a left click opens the menu (rather than reaching the page as a click).
  void set_menu_on_left_click(bool on_left);
  void set_visible(bool visible);

  // The name hosts know the icon by.
  const std::string& bus_name() const { return bus_name_; }

  // A host's call to the icon (its own methods, and Get and GetAll of its
  // properties), handed on by the shared bus; answers `invocation`.
  void answer(const char* interface, const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);

 private:
  StatusNotifierItem(std::string id, Events events, std::shared_ptr<SharedTrayBus> bus);

  GVariant* property(std::string_view name) const;
  GVariant* all_properties() const;
  GVariant* icon_pixmaps() const;
  void own_name();
  void register_with_host();
  void emit(const char* signal, GVariant* parameters = nullptr);

  std::string id_;
  Events events_;
  std::shared_ptr<SharedTrayBus> bus_;
  GDBusConnection* connection_;  // the bus's
  std::string bus_name_;
  std::string menu_path_;
  unsigned name_owner_ = 0;
  unsigned host_watch_ = 0;
  bool name_owned_ = false;
  bool host_present_ = false;
  bool visible_ = true;
  bool menu_on_left_click_ = true;
  std::optional<Image> icon_;
  std::string title_;
  std::string tooltip_;
  std::unique_ptr<DbusMenu> menu_;
  bool has_menu_ = false;
};

}  // namespace quarn::shell::tray
