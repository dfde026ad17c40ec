// See menu_node.h.
#include "shell/groups/menu/menu_node.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace quarn::shell::menu {
namespace {

constexpr std::array<std::pair<Kind, std::string_view>, 6> kKindNames = {{
    {Kind::menu, "Menu"},
    {Kind::submenu, "Submenu"},
    {Kind::normal, "MenuItem"},
    {Kind::check, "Check"},
    {Kind::icon, "Icon"},
    {Kind::predefined, "Predefined"},
}};

struct PredefinedInfo {
  Predefined which;
  std::string_view name;
  std::string_view text;
  std::string_view accelerator;
};

constexpr std::array<PredefinedInfo, 12> kPredefined = {{
    {Predefined::separator, "Separator", "", ""},
    {Predefined::copy, "Copy", "Copy", "Ctrl+C"},
    {Predefined::cut, "Cut", "Cut", "Ctrl+X"},
    {Predefined::paste, "Paste", "Paste", "Ctrl+V"},
    {Predefined::select_all, "SelectAll", "Select All", "Ctrl+A"},
    {Predefined::undo, "Undo", "Undo", "Ctrl+Z"},
    {Predefined::redo, "Redo", "Redo", "Ctrl+Shift+Z"},
    {Predefined::minimize, "Minimize", "Minimize", ""},
    {Predefined::maximize, "Maximize", "Maximize", ""},
    {Predefined::close_window, "CloseWindow", "Close Window", "Ctrl+W"},
    {Predefined::quit, "Quit", "Quit", "Ctrl+Q"},
    {Predefined::about, "About", "About", ""},
}};

const PredefinedInfo& info_of(Predefined which) {
  // Every Predefined value has exactly one row in kPredefined (12 values, 12 rows), so the search
  // always finds a row.
  return *std::find_if(kPredefined.begin(), kPredefined.end(), [which](const auto& p) { return p.which == which; });
}

std::int32_t next_serial() {
  // 0 is the root of a menu exported over D-Bus.
  static std::atomic<std::int32_t> last{0};
  // The counter is pre-incremented from 0, so the first serial is 1 and 0 is never handed out.
  return ++last;
}

}  // namespace

std::string_view kind_name(Kind kind) {
  // Every Kind has a row in kKindNames, so the result of find_if is never the end iterator.
  return std::find_if(kKindNames.begin(), kKindNames.end(), [kind](const auto& k) { return k.first == kind; })->second;
}

std::optional<Kind> kind_from_name(std::string_view name) {
  for (const auto& [kind, text] : kKindNames) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

std::optional<Predefined> predefined_from_name(std::string_view name) {
  for (const auto& info : kPredefined) {
    if (info.name == name) return info.which;
  }
  return std::nullopt;
}

std::shared_ptr<Node> Node::create(Kind kind, NodeOptions options) {
  return std::shared_ptr<Node>(new Node(kind, std::move(options)));
}

// `checked_` is true only for Check nodes and `icon_` is kept only for Icon nodes, whatever the
// options say.
Node::Node(Kind kind, NodeOptions options)
    : kind_(kind),
      id_(std::move(options.id)),
      serial_(next_serial()),
      text_(std::move(options.text)),
      enabled_(options.enabled),
      checked_(kind == Kind::check && options.checked),
      accelerator_(std::move(options.accelerator)),
      icon_(kind == Kind::icon ? std::move(options.icon) : std::nullopt),
      predefined_(options.predefined),
      about_(std::move(options.about)) {
  // An empty id becomes the serial in decimal, so the node with serial 7 gets id "7".
  if (id_.empty()) id_ = std::to_string(serial_);
  if (kind_ == Kind::predefined) {
    const auto& info = info_of(predefined_);
    // The table label is used only when no text was given; an About item with a name then reads,
    // for example, "About Notes".
    if (text_.empty()) {
      text_ = info.text;
      if (predefined_ == Predefined::about && about_.name) text_ += " " + *about_.name;
    }
    // The table accelerator applies only when none was given and the table has one for that item.
    if (!accelerator_ && !info.accelerator.empty()) accelerator_ = parse_accelerator(info.accelerator).value();
  }
  // Containers and separators never keep an accelerator, including one passed in the options.
  if (is_container() || is_separator()) accelerator_.reset();
}

Node::~Node() {
  // Children can outlive this node through other shared pointers, such as the handle table, so
  // their parent pointer is cleared rather than left pointing at a destroyed node.
  for (const auto& child : children_) child->parent_ = nullptr;
}

Error Node::lacks(std::string_view what) const {
  return error("menu item \"" + id_ + "\" (" + std::string(kind_name(kind_)) + ") has no " + std::string(what));
}

Status Node::check_text() const {
  if (kind_ == Kind::menu || is_separator()) return lacks("text");
  return ok_status();
}

// A node can hold an enabled state exactly when it can hold text: not a Menu and not a separator.
Status Node::check_enabled() const { return check_text().ok() ? ok_status() : Status(lacks("enabled state")); }

Status Node::check_checked() const {
  if (kind_ != Kind::check) return lacks("checked state");
  return ok_status();
}

Status Node::check_container() const {
  if (!is_container()) return lacks("items");
  return ok_status();
}

// Observers are told only when the text actually changes; setting the same text again sends
// nothing.
Status Node::set_text(std::string text) {
  if (auto can = check_text(); !can) return can;
  if (text_ != text) {
    text_ = std::move(text);
    notify(NodeObserver::Change::text);
  }
  return ok_status();
}

Status Node::set_enabled(bool enabled) {
  if (auto can = check_enabled(); !can) return can;
  if (enabled_ != enabled) {
    enabled_ = enabled;
    notify(NodeObserver::Change::enabled);
  }
  return ok_status();
}

Status Node::set_checked(bool checked) {
  if (auto can = check_checked(); !can) return can;
  if (checked_ != checked) {
    checked_ = checked;
    notify(NodeObserver::Change::checked);
  }
  return ok_status();
}

Status Node::set_accelerator(std::optional<Accelerator> accelerator) {
  // The same rule as the constructor applies: a container or separator cannot take an accelerator,
  // not even a null one.
  if (is_container() || is_separator()) return lacks("accelerator");
  if (accelerator_ != accelerator) {
    accelerator_ = std::move(accelerator);
    notify(NodeObserver::Change::accelerator);
  }
  return ok_status();
}

Status Node::set_icon(std::optional<Image> icon) {
  if (kind_ != Kind::icon) return lacks("icon");
  icon_ = std::move(icon);
  notify(NodeObserver::Change::icon);
  return ok_status();
}

// Walks the parent pointers up to the top of the menu, so the cost grows with nesting, which
// `insert` keeps at most kMaxDepth.
std::size_t Node::depth() const {
  std::size_t levels = 0;
  for (const Node* above = parent_; above != nullptr; above = above->parent_) ++levels;
  return levels;
}

// Recursive; `insert` keeps trees at most kMaxDepth levels, so the recursion stays that shallow.
std::size_t Node::height() const {
  std::size_t levels = 0;
  for (const auto& child : children_) levels = std::max(levels, child->height() + 1);
  return levels;
}

void Node::adopt(const std::shared_ptr<Node>& child) { child->parent_ = this; }

void Node::release(Node& child) {
  if (child.parent_ == this) child.parent_ = nullptr;
}

// Every item is checked before any is adopted, so one bad item leaves this node and all the items
// untouched.
Status Node::insert(std::size_t position, const std::vector<std::shared_ptr<Node>>& items) {
  if (auto can = check_container(); !can) return can;
  if (position > children_.size()) {
    return error("position " + std::to_string(position) + " is past the end of menu \"" + id_ + "\" (" +
                 std::to_string(children_.size()) + " items)");
  }
  for (const auto& item : items) {
    if (item->kind_ == Kind::menu) {
      return error("menu \"" + item->id_ + "\" cannot be an item of another menu: use a submenu");
    }
    // The walk goes from this node up through its ancestors; if the item is one of them, inserting
    // it would form a cycle.
    for (const Node* above = this; above != nullptr; above = above->parent_) {
      if (above == item.get()) {
        return error("menu item \"" + item->id_ + "\" cannot go into \"" + id_ + "\": it would contain itself");
      }
    }
    // This also catches the same node listed twice in one call, which would otherwise be adopted
    // twice.
    if (item->parent_ != nullptr || std::count(items.begin(), items.end(), item) > 1) {
      return error("menu item \"" + item->id_ + "\" is already in a menu: remove it from there first");
    }
    // For example, a submenu holding plain items (height 1) inserted into a top-level menu (depth
    // 0) needs 0 + 1 + 1 = 2 levels, well under 32.
    if (depth() + 1 + item->height() > kMaxDepth) {
      return error("menu item \"" + item->id_ + "\" cannot go into \"" + id_ + "\": menus nest at most " +
                   std::to_string(kMaxDepth) + " levels deep");
    }
  }
  for (const auto& item : items) adopt(item);
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), items.begin(), items.end());
  notify(NodeObserver::Change::children);
  return ok_status();
}

Status Node::remove(const Node& item) {
  if (auto can = check_container(); !can) return can;
  // The child is matched by address, not by id, so another node with the same id is not taken out.
  const auto found = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == &item; });
  if (found == children_.end()) return error("menu item \"" + item.id_ + "\" is not in \"" + id_ + "\"");
  release(**found);
  children_.erase(found);
  notify(NodeObserver::Change::children);
  return ok_status();
}

Result<std::shared_ptr<Node>> Node::remove_at(std::size_t position) {
  if (auto can = check_container(); !can) return std::move(can).take_error();
  // A position past the end is not an error: the result is a null pointer, so the page sees null.
  if (position >= children_.size()) return std::shared_ptr<Node>();
  auto removed = children_[position];
  release(*removed);
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  notify(NodeObserver::Change::children);
  return removed;
}

// Pre-order: a child is compared before its own items, and earlier children before later ones, so
// with two items sharing an id the one higher up in an earlier branch wins.
std::shared_ptr<Node> Node::find(std::string_view id) const {
  for (const auto& child : children_) {
    if (child->id_ == id) return child;
    if (auto below = child->find(id)) return below;
  }
  return nullptr;
}

void Node::watch(NodeObserver* observer) { observers_.push_back(observer); }

void Node::unwatch(NodeObserver* observer) {
  const auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found != observers_.end()) observers_.erase(found);
}

void Node::notify(NodeObserver::Change change) {
  // An observer may unwatch while it is told (a view rebuilding itself): tell a copy.
  const auto observers = observers_;
  // An observer that an earlier one unwatched during this round is skipped, and one added during
  // the round is not told until the next change.
  for (NodeObserver* observer : observers) {
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
      observer->node_changed(*this, change);
    }
  }
}

}  // namespace quarn::shell::menu
