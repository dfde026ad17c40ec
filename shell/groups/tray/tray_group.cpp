// See tray_group.h.
#include "shell/groups/tray/tray_group.h"

#include <map>

#include "os/main_thread.h"
#include "shell/groups/image/image_resource.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/menu/menu_handlers.h"
#include "shell/groups/option_fields.h"
#include "shell/groups/page_events.h"
#include "shell/groups/tray/status_notifier_item.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {
namespace {

using tray::StatusNotifierItem;

class TrayResource;
// Trays by id, for get_by_id and remove_by_id; a tray leaves it when it goes. Main thread.
using TrayRegistry = std::map<std::string, std::weak_ptr<TrayResource>, std::less<>>;

// The window's handle to one tray icon; destroying it removes the icon. It holds the registry only
// weakly, so a tray does not keep the group's registry alive.
class TrayResource final : public Resource {
 public:
  static constexpr std::string_view kKind = "tray";
  TrayResource(std::string id, std::unique_ptr<StatusNotifierItem> icon, std::weak_ptr<TrayRegistry> registry)
      : id_(std::move(id)), icon_(std::move(icon)), registry_(std::move(registry)) {}
  ~TrayResource() override {
    // The icon and the registry live on the main thread; the last holder may not.
    std::shared_ptr<StatusNotifierItem> icon(std::move(icon_));
    os::run_on_main_thread_or_post([icon, registry = registry_, id = id_]() mutable {
      icon.reset();
      if (auto trays = registry.lock()) {
        const auto found = trays->find(id);
        // The entry is erased only while it is expired, since by now a newer tray may have taken
        // the same id; this tray's own entry is already expired because its destructor is running.
        if (found != trays->end() && found->second.expired()) trays->erase(found);
      }
    });
  }
  std::string_view kind() const override { return kKind; }

  const std::string& id() const { return id_; }
  StatusNotifierItem& icon() { return *icon_; }
  // The window whose handle this is (identity only), and the handle's number.
  void set_handle(const WindowRef* owner, ResourceId rid) {
    // own_tray compares this pointer with the caller's window to keep lookups by id within their
    // own window.
    owner_ = owner;
    rid_ = rid;
  }
  const WindowRef* owner() const { return owner_; }
  ResourceId rid() const { return rid_; }

 private:
  std::string id_;
  std::unique_ptr<StatusNotifierItem> icon_;
  std::weak_ptr<TrayRegistry> registry_;
  const WindowRef* owner_ = nullptr;
  ResourceId rid_ = 0;
};

// The names are those written into the Click event's "button" field; the return after the switch
// covers values outside the enumeration.
const char* button_name(StatusNotifierItem::Button button) {
  switch (button) {
    case StatusNotifierItem::Button::left: return "Left";
    case StatusNotifierItem::Button::middle: return "Middle";
    case StatusNotifierItem::Button::right: return "Right";
  }
  return "Left";
}

// The image behind an icon handle, null for no icon. The image itself is taken
// where it is handed over (image_of): an optional Image held in a local and
// moved on draws GCC 12's -Wmaybe-uninitialized in Release builds.
Result<std::shared_ptr<ImageResource>> icon_of(App& app, const CommandCall& call, std::optional<ResourceId> rid) {
  if (!rid) return std::shared_ptr<ImageResource>();
  return app.resources().get<ImageResource>(call.window.get(), *rid);
}

// Copies the image out of the resource, so later changes to the handle do not reach the icon.
std::optional<Image> image_of(const std::shared_ptr<ImageResource>& icon) {
  return icon ? std::optional<Image>(icon->image) : std::nullopt;
}

Result<std::shared_ptr<menu::Node>> menu_of(App& app, const CommandCall& call, std::optional<ResourceId> rid) {
  if (!rid) return std::shared_ptr<menu::Node>();
  QUARN_TRY(node, app.resources().get<menu::Node>(call.window.get(), *rid));
  // Only a menu or submenu can be shown; any other kind of node fails here. A missing rid instead
  // yields null, which means no menu.
  QUARN_TRY(container, node->check_container());
  (void)container;
  return node;
}

// A command on the tray under "rid": the answer as JSON text.
using TrayCommand = std::function<Result<std::string>(App&, CommandCall&, const ArgumentTaker&, TrayResource&)>;

void add_on_tray(CommandGroup& group, const std::string& name, TrayCommand body) {
  // The argument "rid" must name a tray among the calling window's resources; an error from
  // reading it or from the lookup is returned before body runs.
  group.add_answer(name, [name, body = std::move(body)](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args(name, call.arguments);
    QUARN_TRY(rid, args.u32("rid"));
    QUARN_TRY(tray, app.resources().get<TrayResource>(call.window.get(), rid));
    return body(app, call, args, *tray);
  });
}

// For example, an id of abc gives `there is no tray icon with id "abc"`; the id is inserted
// unescaped.
std::string no_tray_text(std::string_view id) { return "there is no tray icon with id \"" + std::string(id) + "\""; }

}  // namespace

std::unique_ptr<CommandGroup> make_tray_group() {
  auto group = std::make_unique<CommandGroup>("tray");
  CommandGroup& g = *group;
  // The registry and the handler slot are shared by every command's lambda in this group.
  auto registry = std::make_shared<TrayRegistry>();
  // A shared slot holding a shared_ptr, so that the first "new" can fill it and every later tray
  // reuses the same handlers.
  auto handlers = std::make_shared<std::shared_ptr<const menu::MenuHandlers>>();

  g.add_answer("new", [registry, handlers](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("new", call.arguments);
    QUARN_TRY(record, args.value("options"));
    // Options may be absent or null; any value other than a map is rejected.
    if (record != nullptr && !record->IsNull() && !record->IsObject()) {
      return args.invalid("options", invalid_type(*record, "a map"));
    }
    const OptionFields options(args, "options", record);
    QUARN_TRY(given_id, options.text("id"));
    QUARN_TRY(icon_rid, options.handle("icon"));
    QUARN_TRY(menu_rid, options.handle("menu"));
    QUARN_TRY(tooltip, options.text("tooltip"));
    QUARN_TRY(title, options.text("title"));
    QUARN_TRY(on_left, options.flag("menuOnLeftClick"));
    QUARN_TRY(as_template, options.flag("iconAsTemplate"));
    QUARN_TRY(temp_dir, options.text("tempDirPath"));
    (void)as_template;
    (void)temp_dir;
    QUARN_TRY(icon, icon_of(app, call, icon_rid));
    QUARN_TRY(menu, menu_of(app, call, menu_rid));

    static unsigned made = 0;
    // value_or's argument is built before the call, so `made` advances on every call that gets
    // this far, even when an id is given. A generated "tray-N" can meet an id given earlier, and
    // then fails at the check below.
    const std::string id = given_id.value_or("tray-" + std::to_string(++made));
    // Only a live tray blocks the id; an expired entry is overwritten further down.
    if (const auto found = registry->find(id); found != registry->end() && !found->second.expired()) {
      return error("a tray icon with id \"" + id + "\" exists already");
    }
    // This is checked before any bus work, so a refused call creates no icon.
    if (auto room = app.resources().check_room(call.window.get(), TrayResource::kKind); !room) {
      return std::move(room).take_error();
    }
    if (!*handlers) *handlers = menu::menu_handlers(app);
    StatusNotifierItem::Events events;
    // For example, a left click at (10, 20) on tray-1 emits
    // {"id":"tray-1","type":"Click","button":"Left","position":{"x":10,"y":20}}.
    events.clicked = [&app, id](StatusNotifierItem::Button button, PhysicalPosition at) {
      app.events().emit(std::string(kTrayEvent),
                    "{\"id\":" + json_string(id) + ",\"type\":\"Click\",\"button\":\"" + button_name(button) +
                        "\",\"position\":{\"x\":" + std::to_string(at.x) + ",\"y\":" + std::to_string(at.y) + "}}");
    };
    // Captures the handlers as they are now, by value.
    events.menu_chosen = [held = *handlers](const std::shared_ptr<menu::Node>& item) {
      menu::choose_outside_windows(item, *held);
    };
    // This fails when there is no session bus; nothing has been entered into the registry yet.
    QUARN_TRY(item, StatusNotifierItem::create(id, std::move(events)));
    item->set_icon(image_of(icon));
    item->set_title(title.value_or(""));
    item->set_tooltip(tooltip.value_or(""));
    item->set_menu_on_left_click(on_left.value_or(true));
    item->set_menu(std::move(menu));
    // If the resource cannot be added, the tray is released on return, its icon is torn down, and
    // the registry never learns of the id.
    auto tray = std::make_shared<TrayResource>(id, std::move(item), registry);
    QUARN_TRY(rid, app.resources().add(call.window.get(), tray));
    tray->set_handle(call.window.get(), rid);
    (*registry)[id] = tray;
    return "{\"rid\":" + std::to_string(rid) + ",\"id\":" + json_string(id) + "}";
  });

  // Another window's tray is as unknown to a caller as one that does not exist.
  const auto own_tray = [registry](const CommandCall& call, std::string_view id) -> std::shared_ptr<TrayResource> {
    // A weak entry that has expired counts as no tray.
    const auto found = registry->find(id);
    auto tray = found != registry->end() ? found->second.lock() : nullptr;
    return tray && tray->owner() == call.window.get() ? tray : nullptr;
  };

  g.add_answer("get_by_id", [own_tray](App&, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("get_by_id", call.arguments);
    QUARN_TRY(id, args.string("id"));
    const auto tray = own_tray(call, id);
    // The answer is the handle's number as plain JSON, or null when the caller's window has no
    // tray with that id.
    return tray ? std::to_string(tray->rid()) : std::string("null");
  });

  g.add_answer("remove_by_id", [own_tray](App& app, CommandCall& call) -> Result<std::string> {
    const ArgumentTaker args("remove_by_id", call.arguments);
    QUARN_TRY(id, args.string("id"));
    const auto tray = own_tray(call, id);
    if (!tray) return error(no_tray_text(id));
    // Closing the resource destroys the TrayResource, whose destructor removes the icon and the
    // registry entry on the main thread.
    QUARN_TRY(closed, app.resources().close(call.window.get(), tray->rid()));
    (void)closed;
    return std::string("null");
  });

  add_on_tray(g, "set_icon", [](App& app, CommandCall& call, const ArgumentTaker& args,
                                TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(rid, args.optional_u32("icon"));
    // A missing "icon" clears the picture, so hosts are sent an empty pixmap list.
    QUARN_TRY(icon, icon_of(app, call, rid));
    tray.icon().set_icon(image_of(icon));
    return std::string("null");
  });
  add_on_tray(g, "set_menu", [](App& app, CommandCall& call, const ArgumentTaker& args,
                                TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(rid, args.optional_u32("menu"));
    // A missing "menu" shows an empty menu and turns ItemIsMenu off.
    QUARN_TRY(menu, menu_of(app, call, rid));
    tray.icon().set_menu(std::move(menu));
    return std::string("null");
  });
  add_on_tray(g, "set_tooltip", [](App&, CommandCall&, const ArgumentTaker& args,
                                   TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(tooltip, args.optional_string("tooltip"));
    // A missing tooltip becomes empty text.
    tray.icon().set_tooltip(tooltip.value_or(""));
    return std::string("null");
  });
  add_on_tray(g, "set_title", [](App&, CommandCall&, const ArgumentTaker& args,
                                 TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(title, args.optional_string("title"));
    tray.icon().set_title(title.value_or(""));
    return std::string("null");
  });
  add_on_tray(g, "set_visible", [](App&, CommandCall&, const ArgumentTaker& args,
                                   TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(visible, args.boolean("visible"));
    tray.icon().set_visible(visible);
    return std::string("null");
  });
  add_on_tray(g, "set_show_menu_on_left_click", [](App&, CommandCall&, const ArgumentTaker& args,
                                                   TrayResource& tray) -> Result<std::string> {
    QUARN_TRY(on_left, args.boolean("onLeft"));
    tray.icon().set_menu_on_left_click(on_left);
    return std::string("null");
  });
  add_on_tray(g, "set_temp_dir_path", [](App&, CommandCall&, const ArgumentTaker& args,
                                         TrayResource&) -> Result<std::string> {
    QUARN_TRY(path, args.optional_string("path"));
    (void)path;
    return std::string("null");
  });
  add_on_tray(g, "set_icon_as_template", [](App&, CommandCall&, const ArgumentTaker& args,
                                            TrayResource&) -> Result<std::string> {
    QUARN_TRY(as_template, args.boolean("asTemplate"));
    (void)as_template;
    return std::string("null");
  });
  return group;
}

}  // namespace quarn::shell
