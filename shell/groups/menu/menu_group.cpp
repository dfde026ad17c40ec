// See menu_group.h.
#include "shell/groups/menu/menu_group.h"

#include <map>

#include "shell/window/window_event.h"
#include "shell/window/window_system.h"
#include "shell/groups/image/image_resource.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/menu/menu_display.h"
#include "shell/groups/menu/menu_handlers.h"
#include "shell/groups/menu/menu_items.h"
#include "shell/groups/pixel_arguments.h"
#include "shell/groups/window_target.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {
namespace {

using menu::Node;
using NodePtr = std::shared_ptr<Node>;

// Which menu bar each window shows: its own, else the application's. A menu
// bar goes when the window that set it closes.
class MenuBars {
 public:
  MenuBars() = default;
  // Not copyable: the callbacks registered in listen capture this, so a copy would leave them
  // pointing at the original.
  MenuBars(const MenuBars&) = delete;
  MenuBars& operator=(const MenuBars&) = delete;
  // A shown_watch_ of 0 means listen never ran, so there is no watch to stop.
  ~MenuBars() {
    if (shown_watch_ != 0) menu::stop_when_windows_show(shown_watch_);
  }

  // Starts listening first, so later windows and closes are followed. The menu replaces any
  // earlier own menu under the window's label, and the calling window is recorded as its owner for
  // cleanup when that window closes.
  void set_window_menu(App& app, const std::shared_ptr<WindowRef>& window, NodePtr menu, const WindowRef* owner) {
    listen(app);
    own_[window->label()] = Own{std::move(menu), owner};
    refresh(app, window);
  }

  // Windows with their own menu keep it, because refresh prefers the own entry; every other open
  // window switches to this menu, or loses its bar when the menu is null.
  void set_app_menu(App& app, NodePtr menu, const WindowRef* owner) {
    listen(app);
    app_menu_ = std::move(menu);
    app_menu_owner_ = owner;
    for (const auto& window : app.windows()) refresh(app, window);
  }

  // Built once on first use and shared by every menu bar and popup.
  const std::shared_ptr<const menu::MenuHandlers>& handlers(App& app) {
    if (!handlers_) handlers_ = menu::menu_handlers(app);
    return handlers_;
  }

 private:
  struct Own {
    NodePtr menu;
    const WindowRef* owner;  // identity only
  };

  // Closed windows are skipped. The wanted menu is the window's own, else the application's
  // (possibly null, which removes the bar); set_menu_bar runs only when the shown menu differs.
  void refresh(App& app, const std::shared_ptr<WindowRef>& window) {
    if (!window_system::is_open(*window)) return;
    const auto own = own_.find(window->label());
    const NodePtr& wanted = own != own_.end() ? own->second.menu : app_menu_;
    if (menu::menu_bar_of(*window) != wanted) menu::set_menu_bar(window, wanted, handlers(app));
  }

  // Windows opened later get the application's menu bar as they appear;
  // closed windows take theirs along.
  void listen(App& app) {
    // Listening is registered only once, however many menus are set.
    if (listening_) return;
    listening_ = true;
    // Each time any window appears, all windows are refreshed, so a newly opened window gets the
    // application's menu bar.
    shown_watch_ = menu::when_windows_show([this, &app] {
      for (const auto& window : app.windows()) refresh(app, window);
    });
    // On a destroy event, this drops the window's own entry, every menu that window set on other
    // windows, and the application menu if it set it; for example, if window A set a menu on B and
    // A closes, B falls back to the application menu.
    app.add_window_event_listener([this, &app](const std::shared_ptr<WindowRef>& window, const WindowEvent& event) {
      if (event.kind != WindowEvent::Kind::destroyed) return;
      own_.erase(window->label());
      bool changed = false;
      for (auto entry = own_.begin(); entry != own_.end();) {
        const bool gone = entry->second.owner == window.get();
        // erase returns the next iterator, which keeps the walk valid while entries are removed.
        entry = gone ? own_.erase(entry) : std::next(entry);
        changed |= gone;
      }
      if (app_menu_owner_ == window.get()) {
        app_menu_.reset();
        app_menu_owner_ = nullptr;
        changed = true;
      }
      if (!changed) return;
      for (const auto& open : app.windows()) {
        // The destroyed window is skipped; refresh would also skip it as not open.
        if (open != window) refresh(app, open);
      }
    });
  }

  // Keyed by window label, so an entry outlives the WindowRef object and is found by label again.
  std::map<std::string, Own, std::less<>> own_;
  NodePtr app_menu_;
  const WindowRef* app_menu_owner_ = nullptr;
  std::shared_ptr<const menu::MenuHandlers> handlers_;
  bool listening_ = false;
  unsigned long shown_watch_ = 0;
};

// Resolves a menu node handle visible to the calling window; "rid" by default, and "item" for
// remove.
Result<NodePtr> node_of(App& app, const CommandCall& call, const ArgumentTaker& args, std::string_view key = "rid") {
  QUARN_TRY(rid, args.u32(key));
  return app.resources().get<Node>(call.window.get(), rid);
}

// For example, {"rid":3,"id":"save"}.
std::string handle_answer(const Node& node) {
  return "{\"rid\":" + std::to_string(node.handle()) + ",\"id\":" + json_string(node.id()) + "}";
}

// A command on the node under "rid": the answer as JSON text.
using NodeCommand = std::function<Result<std::string>(App&, CommandCall&, const ArgumentTaker&, const NodePtr&)>;

// Every node command gets an argument taker named after itself and a node looked up from "rid"; a
// bad handle fails before the body runs.
void add_on_node(CommandGroup& group, const std::string& name, NodeCommand body) {
  group.add_answer(name, [name, body = std::move(body)](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args(name, call.arguments);
    QUARN_TRY(node, node_of(app, call, args));
    return body(app, call, args, node);
  });
}

// The container check comes first, so a non-container rejects before items are taken. With no
// position, items go to the end: append passes nullopt and prepend passes 0.
Result<std::string> insert_items(App& app, CommandCall& call, const ArgumentTaker& args, const NodePtr& menu,
                                 std::optional<std::size_t> position) {
  QUARN_TRY(container, menu->check_container());
  (void)container;
  QUARN_TRY(items, menu::take_items(app, call.window.get(), args, "items"));
  QUARN_TRY(inserted, menu->insert(position.value_or(menu->children().size()), items));
  (void)inserted;
  return std::string("null");
}

// A missing node answers JSON null, for example get with an unknown id.
Result<std::string> item_or_null(App& app, const CommandCall& call, const NodePtr& node) {
  if (!node) return std::string("null");
  return menu::describe_item(app, call.window.get(), node);
}

}  // namespace

std::unique_ptr<CommandGroup> make_menu_group() {
  auto group = std::make_unique<CommandGroup>("menu");
  CommandGroup& g = *group;
  // One MenuBars is shared by the popup and menu bar commands, so they use the same handlers.
  auto bars = std::make_shared<MenuBars>();

  g.add_answer("new", [](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("new", call.arguments);
    QUARN_TRY(kind_text, args.string("kind"));
    const auto kind = menu::kind_from_name(kind_text);
    // An unknown kind name fails before any options are read.
    if (!kind) return args.invalid("kind", "unknown item kind \"" + kind_text + "\"");
    QUARN_TRY(options, args.value("options"));
    QUARN_TRY(node, menu::make_item(app, call.window.get(), args, "options", *kind,
                                    options != nullptr && !options->IsNull() ? options : nullptr));
    return handle_answer(*node);
  });

  g.add_answer("create_default", [](App& app, CommandCall& call) -> Result<std::string> {
    QUARN_TRY(node, menu::make_default_menu(app, call.window.get()));
    return handle_answer(*node);
  });

  add_on_node(g, "append", [](App& app, CommandCall& call, const ArgumentTaker& args, const NodePtr& node) {
    return insert_items(app, call, args, node, std::nullopt);
  });
  add_on_node(g, "prepend", [](App& app, CommandCall& call, const ArgumentTaker& args, const NodePtr& node) {
    return insert_items(app, call, args, node, 0);
  });
  // Takes a u32 "position" and inserts there; the range is left to the node's insert.
  add_on_node(g, "insert", [](App& app, CommandCall& call, const ArgumentTaker& args,
                              const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(position, args.u32("position"));
    return insert_items(app, call, args, node, position);
  });
  add_on_node(g, "remove", [](App& app, CommandCall& call, const ArgumentTaker& args,
                              const NodePtr& node) -> Result<std::string> {
    // The item to remove comes as a second handle under "item".
    QUARN_TRY(item, node_of(app, call, args, "item"));
    QUARN_TRY(removed, node->remove(*item));
    (void)removed;
    return std::string("null");
  });
  add_on_node(g, "remove_at", [](App& app, CommandCall& call, const ArgumentTaker& args,
                                 const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(position, args.u32("position"));
    // Answers a description of the removed item, or null when there is none.
    QUARN_TRY(removed, node->remove_at(position));
    return item_or_null(app, call, removed);
  });
  add_on_node(g, "items", [](App& app, CommandCall& call, const ArgumentTaker&,
                             const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(container, node->check_container());
    (void)container;
    // Each child's description is appended, with a comma whenever something already follows "[",
    // so two children give "[a,b]". The first failing description fails the whole answer.
    std::string json = "[";
    for (const auto& child : node->children()) {
      QUARN_TRY(item, menu::describe_item(app, call.window.get(), child));
      if (json.size() > 1) json += ',';
      json += item;
    }
    return json + "]";
  });
  add_on_node(g, "get", [](App& app, CommandCall& call, const ArgumentTaker& args,
                           const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(container, node->check_container());
    (void)container;
    QUARN_TRY(id, args.string("id"));
    // Looks up a descendant by its id string and answers null when nothing matches.
    return item_or_null(app, call, node->find(id));
  });

  add_on_node(g, "text", [](App&, CommandCall&, const ArgumentTaker&, const NodePtr& node) -> Result<std::string> {
    // Fails when the node's kind has no text.
    QUARN_TRY(has, node->check_text());
    (void)has;
    return json_string(node->text());
  });
  add_on_node(g, "set_text", [](App&, CommandCall&, const ArgumentTaker& args,
                                const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(text, args.string("text"));
    QUARN_TRY(set, node->set_text(std::move(text)));
    (void)set;
    return std::string("null");
  });
  add_on_node(g, "is_enabled", [](App&, CommandCall&, const ArgumentTaker&,
                                  const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(has, node->check_enabled());
    (void)has;
    return json_bool(node->enabled());
  });
  add_on_node(g, "set_enabled", [](App&, CommandCall&, const ArgumentTaker& args,
                                   const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(enabled, args.boolean("enabled"));
    QUARN_TRY(set, node->set_enabled(enabled));
    (void)set;
    return std::string("null");
  });
  add_on_node(g, "is_checked", [](App&, CommandCall&, const ArgumentTaker&,
                                  const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(has, node->check_checked());
    (void)has;
    return json_bool(node->checked());
  });
  add_on_node(g, "set_checked", [](App&, CommandCall&, const ArgumentTaker& args,
                                   const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(checked, args.boolean("checked"));
    QUARN_TRY(set, node->set_checked(checked));
    (void)set;
    return std::string("null");
  });
  add_on_node(g, "set_accelerator", [](App&, CommandCall&, const ArgumentTaker& args,
                                       const NodePtr& node) -> Result<std::string> {
    // An absent accelerator clears it. A given text is parsed first, so a bad text leaves the node
    // unchanged.
    QUARN_TRY(text, args.optional_string("accelerator"));
    std::optional<menu::Accelerator> accelerator;
    if (text) {
      QUARN_TRY(parsed, menu::parse_accelerator(*text));
      accelerator = std::move(parsed);
    }
    QUARN_TRY(set, node->set_accelerator(std::move(accelerator)));
    (void)set;
    return std::string("null");
  });
  add_on_node(g, "set_icon", [](App& app, CommandCall& call, const ArgumentTaker& args,
                                const NodePtr& node) -> Result<std::string> {
    // An absent icon clears it; otherwise the image under that handle is taken, and the handle
    // must be an image visible to the calling window.
    QUARN_TRY(rid, args.optional_u32("icon"));
    std::optional<Image> icon;
    if (rid) {
      QUARN_TRY(held, app.resources().get<ImageResource>(call.window.get(), *rid));
      icon = held->image;
    }
    QUARN_TRY(set, node->set_icon(std::move(icon)));
    (void)set;
    return std::string("null");
  });

  add_on_node(g, "popup", [bars](App& app, CommandCall& call, const ArgumentTaker& args,
                                 const NodePtr& node) -> Result<std::string> {
    QUARN_TRY(container, node->check_container());
    (void)container;
    QUARN_TRY(window, target_window(app, call, args));
    // A missing or null "at" leaves the position empty, so the menu opens at the pointer; a given
    // one is converted with the target window's scale factor.
    QUARN_TRY(at_given, args.value("at"));
    std::optional<PhysicalPosition> at;
    if (at_given != nullptr && !at_given->IsNull()) {
      QUARN_TRY(position, take_position(args, "at", window_system::scale_factor(*window)));
      at = position;
    }
    QUARN_TRY(shown, menu::popup(window, node, at, bars->handlers(app)));
    (void)shown;
    return std::string("null");
  });
  add_on_node(g, "set_as_window_menu", [bars](App& app, CommandCall& call, const ArgumentTaker& args,
                                              const NodePtr& node) -> Result<std::string> {
    // Only a top-level menu may become a bar, and this is checked before the target window is
    // resolved.
    if (node->item_kind() != menu::Kind::menu) return error("only a menu can be a menu bar, not a submenu or item");
    QUARN_TRY(window, target_window(app, call, args));
    // The calling window is recorded as owner, so the bar goes when that window closes.
    bars->set_window_menu(app, window, node, call.window.get());
    return std::string("null");
  });
  add_on_node(g, "set_as_app_menu", [bars](App& app, CommandCall& call, const ArgumentTaker&,
                                           const NodePtr& node) -> Result<std::string> {
    if (node->item_kind() != menu::Kind::menu) return error("only a menu can be a menu bar, not a submenu or item");
    // The calling window owns the application menu, which is removed when that window is
    // destroyed.
    bars->set_app_menu(app, node, call.window.get());
    return std::string("null");
  });
  // These commands accept a valid node handle and answer null without doing anything.
  for (const char* name : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    add_on_node(g, name, [](App&, CommandCall&, const ArgumentTaker&, const NodePtr&) -> Result<std::string> {
      return std::string("null");
    });
  }
  return group;
}

}  // namespace quarn::shell
