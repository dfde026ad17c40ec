// A tray icon on this desktop: a StatusNotifierItem (org.kde.StatusNotifierItem)
// with its menu in the desktop's menu protocol (dbus_menu.h), registered with
// the desktop's tray host (org.kde.StatusNotifierWatcher) whenever one runs.
// Hosts read its icon, title and tooltip, call it when it is clicked, and draw
// its menu; without a host nothing shows, and the icon appears once one starts.
//
// Each icon has a session bus connection of its own and owns a name on it,
// "org.kde.StatusNotifierItem-<pid>-<n>": hosts forget an icon when its name
// goes, which is how hiding and removing it reach them. Main thread only.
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

  void set_icon(std::optional<Image> icon);
  void set_title(std::string title);
  void set_tooltip(std::string tooltip);
  // A menu or submenu whose items the host shows; null: none.
  void set_menu(std::shared_ptr<menu::Node> menu);
  // Whether a left click opens the menu (rather than reaching the page as a click).
  void set_menu_on_left_click(bool on_left);
  void set_visible(bool visible);

  // The name hosts know the icon by.
  const std::string& bus_name() const { return bus_name_; }

 private:
  StatusNotifierItem(std::string id, Events events, GDBusConnection* connection);

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                               GError** failure, gpointer self);
  GVariant* property(std::string_view name) const;
  GVariant* icon_pixmaps() const;
  void own_name();
  void register_with_host();
  void emit(const char* signal, GVariant* parameters = nullptr);

  std::string id_;
  Events events_;
  GDBusConnection* connection_;
  std::string bus_name_;
  unsigned registration_ = 0;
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
