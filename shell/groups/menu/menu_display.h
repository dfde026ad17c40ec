// Where menus show on the desktop: as a window's menu bar above its page, and as
// a context menu over a window's page. What shows follows the menu's changes.
// One header; the GTK backend implements it (shell/gtk/menu_display_gtk.cpp).
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/window/window_geometry.h"
#include "shell/window/window_ref.h"
#include "shell/groups/image/image.h"
#include "shell/groups/menu/menu_node.h"

namespace quarn::shell::menu {

// What choosing an item does beyond what the display does itself (the
// predefined edit, window and About items act on their window directly).
struct MenuHandlers {
  // An item of the page's own was chosen in `window` (null: in a tray icon's
  // menu); a check item has changed already.
  std::function<void(const std::shared_ptr<Node>& item, const std::shared_ptr<WindowRef>& window)> chosen;
  std::function<void(const std::shared_ptr<WindowRef>& window)> close_window;
  std::function<void()> quit;
  // What the About dialog shows where the item's metadata says nothing.
  std::string app_name;
  std::string app_version;
  std::optional<Image> app_icon;
};

// Shows `menu` as the menu bar of `window`, replacing the one it shows; null
// takes the menu bar away. The window must be open.
void set_menu_bar(const std::shared_ptr<WindowRef>& window, const std::shared_ptr<Node>& menu,
                  std::shared_ptr<const MenuHandlers> handlers);
// The menu `window` shows as its menu bar; null when none.
std::shared_ptr<Node> menu_bar_of(const WindowRef& window);

// Opens `menu` as a context menu over the page of `window`, with its top-left
// corner at `at` (physical pixels from the page's top-left corner) or at the
// pointer. Fails when the window has no page on screen.
Status popup(const std::shared_ptr<WindowRef>& window, const std::shared_ptr<Node>& menu,
             std::optional<PhysicalPosition> at, std::shared_ptr<const MenuHandlers> handlers);

// Runs `shown` whenever a window of the application appears on screen, until
// stopped with the number it answers (a window opened later is to get the
// application's menu bar).
unsigned long when_windows_show(std::function<void()> shown);
void stop_when_windows_show(unsigned long watch);

// An item chosen in a menu that belongs to no window (a tray icon's): the
// page's own items are reported, Quit and About act, and the other predefined
// items, which act on a window, do nothing.
void choose_outside_windows(const std::shared_ptr<Node>& item, const MenuHandlers& handlers);

}  // namespace quarn::shell::menu
