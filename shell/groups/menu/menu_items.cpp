// See menu_items.h.
#include "shell/groups/menu/menu_items.h"

#include "shell/groups/image/image_resource.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/option_fields.h"

namespace quarn::shell::menu {
namespace {

// Resolves `rid` in `owner`'s handle table as an image resource; a missing or wrongly typed handle
// fails the whole build that asked for it.
Result<Image> image_of(App& app, const WindowRef* owner, ResourceId rid) {
  QUARN_TRY(held, app.resources().get<ImageResource>(owner, rid));
  return held->image;
}

// An absent or null `about` gives empty metadata, and anything but a map fails. Every field is
// read and checked before any is stored, so one bad field (say `authors` holding a number) fails
// the whole record. The icon handle is then resolved to an image of `owner`.
Result<AboutMetadata> about_of(App& app, const WindowRef* owner, const OptionFields& options) {
  AboutMetadata about;
  const rapidjson::Value* record = options.find("about");
  if (record == nullptr) return about;
  if (!record->IsObject()) return options.wrong("about", *record, "a map");
  const OptionFields fields = options.nested(record);
  QUARN_TRY(name, fields.text("name"));
  QUARN_TRY(version, fields.text("version"));
  QUARN_TRY(comments, fields.text("comments"));
  QUARN_TRY(copyright, fields.text("copyright"));
  QUARN_TRY(website, fields.text("website"));
  QUARN_TRY(authors, fields.texts("authors"));
  QUARN_TRY(icon, fields.handle("icon"));
  about.name = std::move(name);
  about.version = std::move(version);
  about.comments = std::move(comments);
  about.copyright = std::move(copyright);
  about.website = std::move(website);
  about.authors = std::move(authors);
  if (icon) {
    QUARN_TRY(image, image_of(app, owner, *icon));
    about.icon = std::move(image);
  }
  return about;
}

// Collects every node made during one request in `created`, in the order made, so handles are
// handed out only after the whole tree has been built; a failure anywhere leaves nothing
// registered.
struct Builder {
  App& app;
  const WindowRef* owner;
  const ArgumentTaker& args;
  std::string_view key;
  std::vector<std::shared_ptr<Node>> created;

  // A null `record` gives defaults: empty id (the node then takes its serial number), empty text,
  // enabled. `checked` is read only for Check, `icon` only for Icon, and `item` and `about` only
  // for Predefined; other kinds ignore those fields.
  Result<std::shared_ptr<Node>> item(Kind kind, const rapidjson::Value* record) {
    if (record != nullptr && !record->IsObject()) {
      return args.invalid(key, "field `options`: " + invalid_type(*record, "a map"));
    }
    const OptionFields fields(args, key, record);
    NodeOptions options;
    QUARN_TRY(id, fields.text("id"));
    QUARN_TRY(text, fields.text("text"));
    QUARN_TRY(enabled, fields.flag("enabled"));
    QUARN_TRY(accelerator_text, fields.text("accelerator"));
    options.id = id.value_or("");
    options.text = text.value_or("");
    options.enabled = enabled.value_or(true);
    if (accelerator_text) {
      QUARN_TRY(accelerator, parse_accelerator(*accelerator_text));
      options.accelerator = std::move(accelerator);
    }
    if (kind == Kind::check) {
      QUARN_TRY(checked, fields.flag("checked"));
      options.checked = checked.value_or(false);
    }
    if (kind == Kind::icon) {
      QUARN_TRY(icon, fields.handle("icon"));
      if (icon) {
        QUARN_TRY(image, image_of(app, owner, *icon));
        options.icon = std::move(image);
      }
    }
    if (kind == Kind::predefined) {
      QUARN_TRY(name, fields.text("item"));
      // A Predefined record without `item` cannot be built, since the node's label and accelerator
      // come from that name.
      if (!name) return fields.invalid("field `item`: missing: a predefined item names what it is");
      const auto which = predefined_from_name(*name);
      if (!which) return fields.invalid("field `item`: unknown predefined item \"" + *name + "\"");
      options.predefined = *which;
      QUARN_TRY(about, about_of(app, owner, fields));
      options.about = std::move(about);
    }
    // A tree past the window's cap is refused before it is built whole.
    QUARN_TRY(room, app.resources().check_room(owner, Node::kKind, created.size() + 1));
    (void)room;
    auto node = Node::create(kind, std::move(options));
    created.push_back(node);
    // Children are built after their parent is pushed onto `created`, so `created` lists a parent
    // before its items. A non-container with `items` fails, and the children go into the new,
    // still empty node at position 0.
    if (const rapidjson::Value* items = fields.find("items")) {
      if (!node->is_container()) return fields.invalid("field `items`: a " + std::string(kind_name(kind)) + " has no items");
      QUARN_TRY(children, list(*items));
      QUARN_TRY(inserted, node->insert(0, children));
      (void)inserted;
    }
    return node;
  }

  // Each entry is either a handle number of `owner`, taken as the existing node, or a record with
  // a string `kind`. A missing or null `options` means none. An existing node already in a menu is
  // refused later by `insert`, not here.
  Result<std::vector<std::shared_ptr<Node>>> list(const rapidjson::Value& items) {
    if (!items.IsArray()) return args.invalid(key, invalid_type(items, "a sequence"));
    std::vector<std::shared_ptr<Node>> nodes;
    for (const auto& entry : items.GetArray()) {
      if (entry.IsUint()) {
        QUARN_TRY(existing, app.resources().get<Node>(owner, entry.GetUint()));
        nodes.push_back(std::move(existing));
        continue;
      }
      if (!entry.IsObject()) return args.invalid(key, invalid_type(entry, "a handle number or an item record"));
      const auto kind_member = entry.FindMember("kind");
      if (kind_member == entry.MemberEnd() || !kind_member->value.IsString()) {
        return args.invalid(key, "an item record needs its `kind`");
      }
      const std::string kind_text(kind_member->value.GetString(), kind_member->value.GetStringLength());
      const auto kind = kind_from_name(kind_text);
      if (!kind) return args.invalid(key, "unknown item kind \"" + kind_text + "\"");
      const auto options = entry.FindMember("options");
      // `item` may recurse back into `list` through nested `items`, so one top-level entry can add
      // many nodes to `created`.
      QUARN_TRY(node, item(*kind, options == entry.MemberEnd() || options->value.IsNull() ? nullptr : &options->value));
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  // Handles for every node made, in the order made; none when the owner is
  // gone or they do not all fit.
  Status register_all() {
    QUARN_TRY(rids, app.resources().add_all(owner, {created.begin(), created.end()}));
    // `rids` comes back in the same order as `created`, so each node gets the handle at its own
    // index.
    for (std::size_t i = 0; i < created.size(); ++i) created[i]->set_handle(rids[i]);
    return ok_status();
  }
};

// Neither id nor text is set, so the Node constructor fills in the predefined label, the usual
// accelerator and a serial-number id.
std::shared_ptr<Node> predefined(Predefined which, AboutMetadata about = {}) {
  NodeOptions options;
  options.predefined = which;
  options.about = std::move(about);
  return Node::create(Kind::predefined, std::move(options));
}

// The items are new nodes with no parent and no children, so the insertion result is not checked.
std::shared_ptr<Node> submenu(std::string text, std::vector<std::shared_ptr<Node>> items) {
  NodeOptions options;
  options.text = std::move(text);
  auto node = Node::create(Kind::submenu, std::move(options));
  (void)node->insert(0, items);
  return node;
}

}  // namespace

// The handle is registered only after the item and all its nested records have been built without
// error.
Result<std::shared_ptr<Node>> make_item(App& app, const WindowRef* owner, const ArgumentTaker& args,
                                        std::string_view key, Kind kind, const rapidjson::Value* options) {
  Builder builder{app, owner, args, key, {}};
  QUARN_TRY(node, builder.item(kind, options));
  QUARN_TRY(registered, builder.register_all());
  (void)registered;
  return node;
}

Result<std::vector<std::shared_ptr<Node>>> take_items(App& app, const WindowRef* owner, const ArgumentTaker& args,
                                                      std::string_view key) {
  QUARN_TRY(items, args.value(key));
  // An absent `key` is a missing-argument error, not an empty list.
  if (items == nullptr) return args.missing(key);
  Builder builder{app, owner, args, key, {}};
  QUARN_TRY(nodes, builder.list(*items));
  QUARN_TRY(registered, builder.register_all());
  (void)registered;
  return nodes;
}

Result<std::shared_ptr<Node>> make_default_menu(App& app, const WindowRef* owner) {
  using P = Predefined;
  AboutMetadata about;
  // Only the name is set, so the About label reads "About" followed by the package name, and the
  // other About fields come from the application.
  about.name = app.context().package_info.name;
  auto bar = Node::create(Kind::menu, {});
  const std::vector<std::shared_ptr<Node>> menus = {
      submenu("File", {predefined(P::close_window), predefined(P::quit)}),
      submenu("Edit", {predefined(P::undo), predefined(P::redo), predefined(P::separator), predefined(P::cut),
                       predefined(P::copy), predefined(P::paste), predefined(P::separator), predefined(P::select_all)}),
      submenu("Window", {predefined(P::minimize), predefined(P::maximize), predefined(P::separator),
                         predefined(P::close_window)}),
      submenu("Help", {predefined(P::about, about)}),
  };
  (void)bar->insert(0, menus);
  // Handles for the whole tree, the menu bar first.
  std::vector<std::shared_ptr<Node>> all = {bar};
  // The walk is breadth first over a vector that grows while it is read, so it goes by index:
  // appending can invalidate iterators. It yields the bar, then the four submenus, then 2 File, 8
  // Edit, 4 Window and 1 Help items, which is 20 handles in all.
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const auto& child : all[i]->children()) all.push_back(child);
  }
  QUARN_TRY(rids, app.resources().add_all(owner, {all.begin(), all.end()}));
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->set_handle(rids[i]);
  return bar;
}

// The node keeps its handle when that handle is non-zero and `owner`'s table still gives back this
// very node for it. Otherwise, for example a handle of 0 or one that now names another node, the
// node gets a new handle of `owner` before it is described.
Result<std::string> describe_item(App& app, const WindowRef* owner, const std::shared_ptr<Node>& node) {
  auto held = node->handle() != 0 ? app.resources().get<Node>(owner, node->handle()) : Result<std::shared_ptr<Node>>(error(""));
  if (!held || *held != node) {
    QUARN_TRY(rid, app.resources().add(owner, node));
    node->set_handle(rid);
  }
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("rid");
  w.Uint(node->handle());
  w.Key("id");
  write_string(w, node->id());
  w.Key("kind");
  write_string(w, kind_name(node->item_kind()));
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace quarn::shell::menu
