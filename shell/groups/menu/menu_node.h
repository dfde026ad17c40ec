// The menus pages build: a menu bar or context menu holding items, submenus,
// check items, icon items and the usual predefined items. The model alone,
// shared by every place a menu shows (a window's menu bar, a context menu, a
// tray icon's menu over D-Bus), which observe it and follow its changes.
//
// An item sits in one menu at a time; menus nest at most kMaxDepth deep; a menu
// is never inside itself. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/groups/image/image.h"
#include "shell/groups/menu/accelerator.h"
#include "shell/resources/resource_table.h"

namespace quarn::shell::menu {

enum class Kind { menu, submenu, normal, check, icon, predefined };

// Levels of items below a menu: deeper menus cannot be used, and every walk
// over a menu stays this shallow.
inline constexpr std::size_t kMaxDepth = 32;

// The names pages use: "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined".
std::string_view kind_name(Kind kind);
std::optional<Kind> kind_from_name(std::string_view name);

enum class Predefined {
  separator,
  copy,
  cut,
  paste,
  select_all,
  undo,
  redo,
  minimize,
  maximize,
  close_window,
  quit,
  about,
};

// The names pages use: "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo",
// "Redo", "Minimize", "Maximize", "CloseWindow", "Quit", "About".
std::optional<Predefined> predefined_from_name(std::string_view name);

// What the About item's dialog shows; absent fields come from the application.
struct AboutMetadata {
  std::optional<std::string> name;
  std::optional<std::string> version;
  std::optional<std::string> comments;
  std::optional<std::string> copyright;
  std::optional<std::string> website;
  std::vector<std::string> authors;
  std::optional<Image> icon;
};

class Node;

// Told of every change of a node it watches.
class NodeObserver {
 public:
  enum class Change { text, enabled, checked, accelerator, icon, children };
  virtual void node_changed(Node& node, Change change) = 0;

 protected:
  ~NodeObserver() = default;
};

struct NodeOptions {
  std::string id;  // empty: the node gets a number of its own
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<Accelerator> accelerator;
  std::optional<Image> icon;
  Predefined predefined = Predefined::separator;
  AboutMetadata about;
};

class Node final : public Resource, public std::enable_shared_from_this<Node> {
 public:
  static constexpr std::string_view kKind = "menu";
  std::string_view kind() const override { return kKind; }

  // A predefined item without text gets its usual label and accelerator.
  static std::shared_ptr<Node> create(Kind kind, NodeOptions options);
  ~Node() override;

  Kind item_kind() const { return kind_; }
  const std::string& id() const { return id_; }
  bool is_container() const { return kind_ == Kind::menu || kind_ == Kind::submenu; }
  bool is_separator() const { return kind_ == Kind::predefined && predefined_ == Predefined::separator; }
  // A number unique among the live nodes of this process (the desktop's menu protocol needs one).
  std::int32_t serial() const { return serial_; }
  // The number of this node's handle in its window's handle table; 0 before it has one.
  ResourceId handle() const { return handle_; }
  void set_handle(ResourceId handle) { handle_ = handle; }

  const std::string& text() const { return text_; }
  bool enabled() const { return enabled_; }
  bool checked() const { return checked_; }
  const std::optional<Accelerator>& accelerator() const { return accelerator_; }
  const std::optional<Image>& icon() const { return icon_; }
  Predefined predefined() const { return predefined_; }
  const AboutMetadata& about() const { return about_; }
  const std::vector<std::shared_ptr<Node>>& children() const { return children_; }

  // Each fails with the text the page sees when the node has no such property.
  Status set_text(std::string text);
  Status set_enabled(bool enabled);
  Status set_checked(bool checked);
  Status set_accelerator(std::optional<Accelerator> accelerator);
  Status set_icon(std::optional<Image> icon);
  Status check_text() const;
  Status check_enabled() const;
  Status check_checked() const;

  // Containers only. `items` go in at `position` (at most the number of children),
  // all or none: a menu, an item already in a menu, an item that would put this
  // node inside itself, or nesting beyond kMaxDepth fails the call.
  Status insert(std::size_t position, const std::vector<std::shared_ptr<Node>>& items);
  // Takes `item` out; fails when it is not a child.
  Status remove(const Node& item);
  // The removed child, or null when `position` is past the end.
  Result<std::shared_ptr<Node>> remove_at(std::size_t position);
  // The first node with `id` below this one, depth first; null when none.
  std::shared_ptr<Node> find(std::string_view id) const;
  Status check_container() const;

  // Observers unwatch before they go.
  void watch(NodeObserver* observer);
  void unwatch(NodeObserver* observer);

 private:
  Node(Kind kind, NodeOptions options);
  void notify(NodeObserver::Change change);
  // Levels from the top of this node's menu down to it (0 at the top).
  std::size_t depth() const;
  // Levels of items below this node (0 for an item).
  std::size_t height() const;
  void adopt(const std::shared_ptr<Node>& child);
  void release(Node& child);
  Error lacks(std::string_view what) const;

  Kind kind_;
  std::string id_;
  std::int32_t serial_;
  ResourceId handle_ = 0;
  std::string text_;
  bool enabled_;
  bool checked_;
  std::optional<Accelerator> accelerator_;
  std::optional<Image> icon_;
  Predefined predefined_;
  AboutMetadata about_;
  std::vector<std::shared_ptr<Node>> children_;
  Node* parent_ = nullptr;  // the menu holding this node; it clears this when it lets go
  std::vector<NodeObserver*> observers_;
};

}  // namespace quarn::shell::menu
