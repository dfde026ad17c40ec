// A menu published over D-Bus in the desktop's menu protocol
// (com.canonical.dbusmenu), which tray hosts read to draw a tray icon's menu
// and call back when an item is clicked. It follows the menu's changes.
//
// Written over GDBus rather than libdbusmenu, which keeps state of its own
// beside our menu model; each tray icon's menu has a path of its own on the
// session connection the icons share (status_notifier_item.h). Main thread only.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/groups/menu/menu_node.h"

namespace quarn::shell::tray {

class DbusMenu final : public menu::NodeObserver {
 public:
  using Clicked = std::function<void(const std::shared_ptr<menu::Node>& item)>;

  // Publishes an empty menu at `path` on `connection`; fails when the path is taken.
  static Result<std::unique_ptr<DbusMenu>> publish(GDBusConnection* connection, const char* path, Clicked clicked);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // The menu shown (a menu or submenu: its items); null shows an empty menu.
  void show(std::shared_ptr<menu::Node> menu);

  void node_changed(menu::Node& node, Change change) override;

 private:
  DbusMenu(GDBusConnection* connection, std::string path, Clicked clicked);

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                               GError** failure, gpointer self);

  // The node a host knows by `id` (0: the menu itself); null when there is none.
  std::shared_ptr<menu::Node> find(std::int32_t id) const;
  GVariant* layout(const menu::Node& node, std::int32_t id, int depth) const;
  // (id, {property: value}) and the property map alone, as floating values.
  GVariant* properties(const menu::Node& node, std::int32_t id) const;
  GVariant* property_dict(const menu::Node& node, std::int32_t id) const;
  void clicked(std::int32_t id);
  void watch_all();
  void unwatch_all();
  void emit(const char* signal, GVariant* parameters);

  GDBusConnection* connection_;
  std::string path_;
  Clicked clicked_;
  unsigned registration_ = 0;
  std::uint32_t revision_ = 1;
  std::shared_ptr<menu::Node> menu_;
  std::vector<std::shared_ptr<menu::Node>> watched_;
};

}  // namespace quarn::shell::tray
