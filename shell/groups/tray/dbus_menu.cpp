// See dbus_menu.h. Items are known to hosts by their node's serial number, the
// menu itself by 0.
#include "shell/groups/tray/dbus_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <string>

namespace quarn::shell::tray {
namespace {

using menu::Kind;
using menu::Node;

// Signals are emitted under this interface name, the one declared in the introspection data below.
constexpr const char* kInterface = "com.canonical.dbusmenu";

// The introspection data GDBus checks calls against; on_method answers each of the seven methods
// and on_property each of the four read-only properties.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// Parsed once on first use; the XML declares a single interface, taken at index 0.
GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return info->interfaces[0];
}

// Labels take "_" before a mnemonic letter: a page's own underscores are doubled.
std::string label_of(const std::string& text) {
  // "a_b" becomes "a__b", so the host shows the underscore instead of treating b as a mnemonic
  // letter.
  std::string label;
  for (char c : text) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

// The protocol's shortcut is a list of key combinations, each listing modifiers then the key; one
// combination is built, modifiers in the order Control, Alt, Shift, Super, e.g. [["Control",
// "Shift", "s"]].
GVariant* shortcut_of(const menu::Accelerator& accelerator) {
  GVariantBuilder keys;
  g_variant_builder_init(&keys, G_VARIANT_TYPE("as"));
  using A = menu::Accelerator;
  if (accelerator.modifiers & A::control) g_variant_builder_add(&keys, "s", "Control");
  if (accelerator.modifiers & A::alt) g_variant_builder_add(&keys, "s", "Alt");
  if (accelerator.modifiers & A::shift) g_variant_builder_add(&keys, "s", "Shift");
  if (accelerator.modifiers & A::super) g_variant_builder_add(&keys, "s", "Super");
  g_variant_builder_add(&keys, "s", accelerator.key.c_str());
  GVariantBuilder all;
  g_variant_builder_init(&all, G_VARIANT_TYPE("aas"));
  g_variant_builder_add_value(&all, g_variant_builder_end(&keys));
  return g_variant_builder_end(&all);
}

// The icon as the PNG bytes the protocol carries.
GVariant* icon_data_of(const Image& image) {
  // The pixbuf is unreferenced here whether or not encoding succeeds; on failure the result is
  // null and the caller leaves out "icon-data".
  GdkPixbuf* pixbuf = image.to_pixbuf();
  gchar* png = nullptr;
  gsize size = 0;
  GVariant* data = nullptr;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr)) {
    // The fixed array copies the bytes, so the PNG buffer can be freed straight after.
    data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, png, size, 1);
    g_free(png);
  }
  g_object_unref(pixbuf);
  return data;
}

}  // namespace

// The object pointer is the user data GDBus passes back to on_method, so the object must stay
// alive while registered; the destructor ends the registration.
Result<std::unique_ptr<DbusMenu>> DbusMenu::publish(GDBusConnection* connection, const char* path, Clicked clicked) {
  std::unique_ptr<DbusMenu> published(new DbusMenu(connection, path, std::move(clicked)));
  // Only method calls and property reads have handlers; the set-property slot is null, matching
  // the read-only properties.
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method, &DbusMenu::on_property, nullptr, {}};
  GError* failure = nullptr;
  published->registration_ = g_dbus_connection_register_object(connection, path, interface_info(), &vtable,
                                                               published.get(), nullptr, &failure);
  // On failure GDBus returns 0 and fills `failure`; the unique_ptr frees the object, and its
  // destructor skips unregistering because registration_ is still 0.
  if (published->registration_ == 0) {
    std::string text = std::string("cannot publish the tray menu: ") + failure->message;
    g_error_free(failure);
    return error(std::move(text));
  }
  return published;
}

// Takes its own reference on the connection, dropped in the destructor.
DbusMenu::DbusMenu(GDBusConnection* connection, std::string path, Clicked clicked)
    : connection_(G_DBUS_CONNECTION(g_object_ref(connection))), path_(std::move(path)), clicked_(std::move(clicked)) {}

// Unwatching first stops nodes calling node_changed on an object that is being destroyed.
DbusMenu::~DbusMenu() {
  unwatch_all();
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

// Replaces the whole tree: old nodes are unwatched, new ones watched, and hosts told to refetch
// from the root (parent 0) under a new revision.
void DbusMenu::show(std::shared_ptr<Node> menu) {
  unwatch_all();
  menu_ = std::move(menu);
  watch_all();
  emit("LayoutUpdated", g_variant_new("(ui)", ++revision_, 0));
}

// Depth-first over the tree with an explicit stack, watching every node and keeping it in
// watched_; find() looks only in this list, so nodes not reached here are unknown to hosts.
void DbusMenu::watch_all() {
  if (!menu_) return;
  std::vector<std::shared_ptr<Node>> pending = {menu_};
  while (!pending.empty()) {
    auto node = std::move(pending.back());
    pending.pop_back();
    node->watch(this);
    for (const auto& child : node->children()) pending.push_back(child);
    watched_.push_back(std::move(node));
  }
}

// Clears the list too, so find() knows no items until watch_all runs again.
void DbusMenu::unwatch_all() {
  for (const auto& node : watched_) node->unwatch(this);
  watched_.clear();
}

// The root is reported as id 0, other nodes by their serial; a change of children rebuilds the
// watch list so added children are watched and removed ones dropped, then hosts refetch from this
// node.
void DbusMenu::node_changed(Node& node, Change change) {
  const std::int32_t id = &node == menu_.get() ? 0 : node.serial();
  if (change == Change::children) {
    unwatch_all();
    watch_all();
    emit("LayoutUpdated", g_variant_new("(ui)", ++revision_, id));
    return;
  }
  // Other changes send this node's full property set again; the removed-properties array is passed
  // as null, which g_variant_new takes as empty.
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  g_variant_builder_add_value(&updated, properties(node, id));
  emit("ItemsPropertiesUpdated", g_variant_new("(a(ia{sv})a(ias))", &updated, nullptr));
}

// A null destination broadcasts the signal; the floating `parameters` is consumed by the call.
void DbusMenu::emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, signal, parameters, nullptr);
}

// Id 0 is the root; other ids are searched linearly among watched nodes, and with no menu every
// id, 0 included, gives null.
std::shared_ptr<Node> DbusMenu::find(std::int32_t id) const {
  if (!menu_) return nullptr;
  if (id == 0) return menu_;
  const auto found = std::find_if(watched_.begin(), watched_.end(), [id](const auto& n) { return n->serial() == id; });
  return found != watched_.end() ? *found : nullptr;
}

// One (id, properties) entry, the shape GetGroupProperties answers and ItemsPropertiesUpdated
// carries.
GVariant* DbusMenu::properties(const Node& node, std::int32_t id) const {
  return g_variant_new("(i@a{sv})", id, property_dict(node, id));
}

// The root and submenus are marked as having children, and the root gets nothing else; separators
// get a type, other items a label and enabled state, and check items add toggle fields with state
// 1 or 0.
GVariant* DbusMenu::property_dict(const Node& node, std::int32_t id) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
  if (id == 0 || node.item_kind() == Kind::submenu) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
  }
  if (id != 0) {
    if (node.is_separator()) {
      g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    } else {
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label_of(node.text()).c_str()));
      g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(node.enabled()));
    }
    if (node.item_kind() == Kind::check) {
      g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
      g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(node.checked() ? 1 : 0));
    }
    if (node.accelerator()) g_variant_builder_add(&props, "{sv}", "shortcut", shortcut_of(*node.accelerator()));
    if (node.icon()) {
      if (GVariant* icon = icon_data_of(*node.icon())) g_variant_builder_add(&props, "{sv}", "icon-data", icon);
    }
  }
  return g_variant_builder_end(&props);
}

// A depth of 0 gives this node alone, and each level down subtracts one, so depth 1 gives its
// direct children without grandchildren; any negative depth goes on as -1 and takes the whole
// subtree.
GVariant* DbusMenu::layout(const Node& node, std::int32_t id, int depth) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  if (depth != 0) {
    for (const auto& child : node.children()) {
      g_variant_builder_add(&children, "v", layout(*child, child->serial(), depth < 0 ? -1 : depth - 1));
    }
  }
  return g_variant_new("(i@a{sv}av)", id, property_dict(node, id), &children);
}

// Clicks on the root, containers, separators, disabled items or unknown ids are ignored.
void DbusMenu::clicked(std::int32_t id) {
  auto node = find(id);
  if (!node || id == 0 || node->is_container() || node->is_separator() || !node->enabled()) return;
  // Hosts draw the check mark from the item's state: it changes here, then they hear of it.
  if (node->item_kind() == Kind::check) (void)node->set_checked(!node->checked());
  // The callback sees the node after a check item's state has flipped.
  if (clicked_) clicked_(node);
}

// GDBus checks incoming arguments against the introspection data, so the formats below read them
// directly.
void DbusMenu::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  const std::string name(method);
  if (name == "GetLayout") {
    std::int32_t parent = 0;
    std::int32_t depth = -1;
    // The requested property names are skipped with a null pointer; every property is sent.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    const auto node = self->find(parent);
    // Parent 0 with no menu falls through to an empty root; any other unknown id is an error.
    if (!node && parent != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item %d",
                                            parent);
      return;
    }
    // Without a menu the host sees an empty one.
    const std::shared_ptr<Node> empty = node ? nullptr : Node::create(Kind::menu, {});
    // The reply carries the current revision, the same counter LayoutUpdated announces.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(node ? *node : *empty, parent, depth)));
    return;
  }
  if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai@as)", &ids, nullptr);
    GVariantBuilder all;
    g_variant_builder_init(&all, G_VARIANT_TYPE("a(ia{sv})"));
    std::int32_t id = 0;
    // Unknown ids are left out of the answer rather than failing the call.
    while (g_variant_iter_next(ids, "i", &id)) {
      if (auto node = self->find(id)) g_variant_builder_add_value(&all, self->properties(*node, id));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &all));
    return;
  }
  if (name == "GetProperty") {
    std::int32_t id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    const auto node = self->find(id);
    GVariant* value = nullptr;
    if (node) {
      // The dict is built floating; ref_sink takes ownership so it can be released after the
      // lookup, while the looked-up value keeps its own reference.
      GVariant* dict = g_variant_ref_sink(self->property_dict(*node, id));
      value = g_variant_lookup_value(dict, property, nullptr);
      g_variant_unref(dict);
    }
    // Covers both an unknown id and a property the item does not carry, such as "toggle-state" on
    // a plain item.
    if (value == nullptr) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                            "no property %s on menu item %d", property, id);
      return;
    }
    // The value is wrapped as the single (v) result, then the reference from the lookup is
    // dropped.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
    return;
  }
  if (name == "Event") {
    std::int32_t id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&s@vu)", &id, &event, nullptr, nullptr);
    // Only "clicked" acts; every other event is answered and ignored.
    const bool is_click = std::string_view(event) == "clicked";
    // Answer first: the click may end the program.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (is_click) self->clicked(id);
    return;
  }
  // Unknown ids are returned as errors; clicks are collected and run only after the reply is sent,
  // as with Event.
  if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<std::int32_t> clicks;
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::int32_t id = 0;
    const char* event = nullptr;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!self->find(id)) {
        g_variant_builder_add(&errors, "i", id);
      } else if (std::string_view(event) == "clicked") {
        clicks.push_back(id);
      }
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    for (const std::int32_t click : clicks) self->clicked(click);
    return;
  }
  if (name == "AboutToShow") {
    // Always answers that no update is needed.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    return;
  }
  if (name == "AboutToShowGroup") {
    // Both lists are always empty: no update needed and no id reported as an error, even an
    // unknown one.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                                    g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    return;
  }
  // Reached only for a method name not matched above.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
}

GVariant* DbusMenu::on_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                GError** failure, gpointer) {
  const std::string_view name(property);
  // Every property is a fixed value, independent of the menu shown.
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  // An empty string array: no icon theme folder is offered.
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(failure, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s", property);
  return nullptr;
}

}  // namespace quarn::shell::tray
