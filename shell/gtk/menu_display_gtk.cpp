// Menus on GTK 3: a GtkMenuBar packed above the window's web view, or a GtkMenu
// popped up over it. Each shown item is a view that watches its node and
// follows its changes; views die with their widgets.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/window/window_system.h"
#include "shell/groups/menu/menu_display.h"

namespace quarn::shell::menu {
namespace {

// Key under which a window's BarSlot is stored as object data. bar_slot creates the slot,
// set_menu_bar and menu_bar_of read it, and the slot is deleted through the data's destroy notify.
constexpr const char* kBarKey = "quarn-menu-bar";
// Icons in menu items, in logical pixels.
constexpr int kIconSize = 16;

// Shared by every view of one shown menu.
struct ShowContext {
  // Weak, so a shown menu does not keep the window reference alive. on_activate locks it and gives
  // up once the window is gone.
  std::weak_ptr<WindowRef> window;
  // Shared by every view of one shown menu. on_activate dereferences it without a check, so each
  // show path sets it.
  std::shared_ptr<const MenuHandlers> handlers;
  GtkAccelGroup* accelerators = nullptr;  // a menu bar's window's group; null in context menus
};

// Copies each Accelerator modifier bit onto its GDK mask, with alt becoming GDK_MOD1_MASK. For
// example, control|shift gives GDK_CONTROL_MASK|GDK_SHIFT_MASK, and other bits are dropped.
GdkModifierType modifiers_of(const Accelerator& accelerator) {
  unsigned mask = 0;
  if (accelerator.modifiers & Accelerator::shift) mask |= GDK_SHIFT_MASK;
  if (accelerator.modifiers & Accelerator::control) mask |= GDK_CONTROL_MASK;
  if (accelerator.modifiers & Accelerator::alt) mask |= GDK_MOD1_MASK;
  if (accelerator.modifiers & Accelerator::super) mask |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(mask);
}

// Predefined edit items show their keys but leave them to the page, which
// handles them itself; every other accelerator works while the menu bar shows.
bool page_handles_keys(const Node& node) {
  // Only predefined items qualify, so a custom item bound to the same keys as copy still registers
  // them.
  if (node.item_kind() != Kind::predefined) return false;
  switch (node.predefined()) {
    case Predefined::copy:
    case Predefined::cut:
    case Predefined::paste:
    case Predefined::select_all:
    case Predefined::undo:
    case Predefined::redo:
      return true;
    default:
      return false;
  }
}

// The dialog opens its link with the desktop's handler for the link's scheme,
// whatever program that starts: a page's website becomes a link only when it
// is an absolute http, https or mailto address.
bool is_link_address(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  // g_uri_parse accepts only absolute URIs, so text without a scheme, such as a bare host name,
  // returns null and stays plain text.
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const std::string scheme = g_uri_get_scheme(uri);  // lower case
  const char* host = g_uri_get_host(uri);
  const bool link = ((scheme == "http" || scheme == "https") && host != nullptr && *host != '\0') ||
                    (scheme == "mailto" && *g_uri_get_path(uri) != '\0');
  g_uri_unref(uri);
  return link;
}

// Builds a non-modal about dialog. Name, version and icon fall back to the application's own
// values from handlers when the metadata lacks them. `window` may be null, as from
// choose_outside_windows, and the dialog then has no parent.
void show_about(const WindowRef* window, const AboutMetadata& about, const MenuHandlers& handlers) {
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about_dialog = GTK_ABOUT_DIALOG(dialog);
  // value_or yields a temporary string whose c_str stays valid until the setter returns.
  gtk_about_dialog_set_program_name(about_dialog, about.name.value_or(handlers.app_name).c_str());
  gtk_about_dialog_set_version(about_dialog, about.version.value_or(handlers.app_version).c_str());
  // A copy, so a non-link website can be appended without touching the metadata. Comments "A tool"
  // and website "example" give "A tool\nexample".
  std::optional<std::string> comments = about.comments;
  if (about.website && is_link_address(*about.website)) {
    gtk_about_dialog_set_website(about_dialog, about.website->c_str());
  } else if (about.website) {
    // Any other website is plain text, on a line of its own below the comments.
    comments = comments ? *comments + "\n" + *about.website : *about.website;
  }
  if (comments) gtk_about_dialog_set_comments(about_dialog, comments->c_str());
  if (about.copyright) gtk_about_dialog_set_copyright(about_dialog, about.copyright->c_str());
  // GTK wants a NULL-terminated array. The pointers refer into about.authors and are used only
  // during the setter call.
  if (!about.authors.empty()) {
    std::vector<const gchar*> authors;
    for (const auto& author : about.authors) authors.push_back(author.c_str());
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(about_dialog, authors.data());
  }
  // Binds a reference to whichever optional is chosen, so no Image is copied.
  const std::optional<Image>& icon = about.icon ? about.icon : handlers.app_icon;
  if (icon) {
    // to_pixbuf hands over a reference that is dropped once the dialog has taken its own.
    GdkPixbuf* logo = icon->to_pixbuf();
    gtk_about_dialog_set_logo(about_dialog, logo);
    g_object_unref(logo);
  }
  // A parent is set only when a window was given and it still has its GTK window.
  if (GtkWindow* parent = window != nullptr ? window->gtk_window() : nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  }
  // Any response, the close button included, destroys the dialog. gtk_widget_destroy ignores the
  // signal's extra arguments.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

// `window` must be non-null because it is dereferenced. Edit commands go to the web view when
// there is one, window actions go through window_system, and close and quit happen only through
// handlers that are set. A separator does nothing.
void act_predefined(const Node& node, const std::shared_ptr<WindowRef>& window, const MenuHandlers& handlers) {
  WebKitWebView* view = window->web_view();
  // Captures the view pointer once; a window without a view makes every edit command a no-op.
  const auto edit = [view](const char* command) {
    if (view != nullptr) webkit_web_view_execute_editing_command(view, command);
  };
  switch (node.predefined()) {
    case Predefined::separator: break;
    case Predefined::copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case Predefined::cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case Predefined::paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    case Predefined::select_all: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case Predefined::undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case Predefined::redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case Predefined::minimize: window_system::act(*window, window_system::Action::minimize); break;
    case Predefined::maximize: window_system::act(*window, window_system::Action::toggle_maximize); break;
    case Predefined::close_window:
      if (handlers.close_window) handlers.close_window(window);
      break;
    case Predefined::quit:
      if (handlers.quit) handlers.quit();
      break;
    case Predefined::about: show_about(window.get(), node.about(), handlers); break;
  }
}

// Deletes `view` when `widget` is destroyed.
template <typename View>
void tie_to_widget(GtkWidget* widget, View* view) {
  // The unary + turns the captureless lambda into the plain function pointer G_CALLBACK needs.
  // This handler is what deletes the view, so the view lives exactly as long as its widget.
  g_signal_connect_data(widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          delete static_cast<View*>(data);
                        }),
                        view, nullptr, GConnectFlags{});
}

// Declared ahead because ShellView::fill creates items, and submenu items create ShellViews in
// turn.
GtkWidget* create_item(const std::shared_ptr<Node>& node, const std::shared_ptr<ShowContext>& context);

// A menu shell showing the items of a container node.
class ShellView final : public NodeObserver {
 public:
  // The view lives on the heap, owned by the shell widget through tie_to_widget. It is already
  // watching the node when fill first runs.
  static void show(GtkMenuShell* shell, std::shared_ptr<Node> node, std::shared_ptr<ShowContext> context) {
    auto* view = new ShellView(shell, std::move(node), std::move(context));
    tie_to_widget(GTK_WIDGET(shell), view);
    view->fill();
  }
  // Unwatching keeps the node from notifying a view that is gone.
  ~ShellView() { node_->unwatch(this); }

  // Only a change in the child list rebuilds. The rebuild is wholesale: every item widget is
  // destroyed, deleting its ItemView and any submenu views, then fill recreates all items from the
  // node. Other changes are handled by each ItemView.
  void node_changed(Node&, Change change) override {
    if (change != Change::children) return;
    // gtk_container_get_children returns a new list, so destroying children while walking it does
    // not disturb the walk. The list itself is freed afterwards.
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell_));
    for (GList* child = children; child != nullptr; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
    g_list_free(children);
    fill();
  }

 private:
  ShellView(GtkMenuShell* shell, std::shared_ptr<Node> node, std::shared_ptr<ShowContext> context)
      : shell_(shell), node_(std::move(node)), context_(std::move(context)) {
    node_->watch(this);
  }

  // Appends items in the node's child order. show_all is needed because new widgets start hidden.
  void fill() {
    for (const auto& child : node_->children()) {
      GtkWidget* item = create_item(child, context_);
      gtk_menu_shell_append(shell_, item);
      gtk_widget_show_all(item);
    }
  }

  // Not owned: the shell owns this view, not the other way round.
  GtkMenuShell* shell_;
  // Keeps the container node alive while it is shown.
  std::shared_ptr<Node> node_;
  std::shared_ptr<ShowContext> context_;
};

// One item of a shown menu.
class ItemView final : public NodeObserver {
 public:
  // Returns the item widget. The view is deleted when that widget is destroyed, so the caller
  // holds only the widget.
  static GtkWidget* create(std::shared_ptr<Node> node, std::shared_ptr<ShowContext> context) {
    auto* view = new ItemView(std::move(node), std::move(context));
    tie_to_widget(view->item_, view);
    return view->item_;
  }
  ~ItemView() { node_->unwatch(this); }

  // Each change updates only its own piece of the widget.
  void node_changed(Node&, Change change) override {
    switch (change) {
      case Change::text: gtk_label_set_text(GTK_LABEL(label_), node_->text().c_str()); break;
      case Change::enabled: gtk_widget_set_sensitive(item_, node_->enabled()); break;
      case Change::checked:
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item_), node_->checked());
        break;
      case Change::accelerator: show_accelerator(); break;
      case Change::icon: show_icon(); break;
      case Change::children: break;  // the submenu's own view follows those
    }
  }

 private:
  // Watches first, then builds. A check kind gets a GtkCheckMenuItem and every other kind a plain
  // GtkMenuItem. An icon kind wraps an image and the label in a box.
  ItemView(std::shared_ptr<Node> node, std::shared_ptr<ShowContext> context)
      : node_(std::move(node)), context_(std::move(context)) {
    node_->watch(this);
    const Kind kind = node_->item_kind();
    item_ = kind == Kind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // A GtkAccelLabel, so the accelerator text shows at the item's right edge.
    label_ = gtk_accel_label_new(node_->text().c_str());
    // Left-aligns the text.
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    // Ties the label to the item, so it can show the item's accelerators.
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label_), item_);
    if (kind == Kind::icon) {
      // The image beside the label, as icon menu items draw it.
      GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      image_ = gtk_image_new();
      gtk_box_pack_start(GTK_BOX(row), image_, FALSE, FALSE, 0);
      gtk_box_pack_start(GTK_BOX(row), label_, TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(item_), row);
      // Runs only after image_ is set. For other kinds image_ stays null and show_icon returns at
      // once.
      show_icon();
    } else {
      gtk_container_add(GTK_CONTAINER(item_), label_);
    }
    // The initial state is copied from the node; later changes arrive through node_changed.
    if (kind == Kind::check) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item_), node_->checked());
    gtk_widget_set_sensitive(item_, node_->enabled());
    show_accelerator();
    // A submenu item gets a GtkMenu with its own ShellView over the same node and context, and no
    // activate handler. Every other item connects activate with `this`, which stays valid until
    // the item's destroy deletes the view.
    if (kind == Kind::submenu) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item_), submenu);
      ShellView::show(GTK_MENU_SHELL(submenu), node_, context_);
    } else {
      g_signal_connect(item_, "activate", G_CALLBACK(on_activate), this);
    }
  }

  // Drops whatever this item registered last, so a changed key leaves no stale binding. The label
  // always shows a parsable key, but the key is registered only with a group (a menu bar), when
  // the page does not handle it, and when GTK accepts the combination.
  void show_accelerator() {
    if (registered_key_ != 0 && context_->accelerators != nullptr) {
      gtk_widget_remove_accelerator(item_, context_->accelerators, registered_key_, registered_modifiers_);
    }
    registered_key_ = 0;
    const auto& accelerator = node_->accelerator();
    // Key names are GDK keyval names, e.g. "s" gives GDK_KEY_s. An unknown name gives
    // GDK_KEY_VoidSymbol, and no accelerator gives 0. Both cases clear the label.
    const guint key = accelerator ? gdk_keyval_from_name(accelerator->key.c_str()) : 0;
    if (key == 0 || key == GDK_KEY_VoidSymbol) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label_), 0, GdkModifierType{});
      return;
    }
    const GdkModifierType modifiers = modifiers_of(*accelerator);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label_), key, modifiers);
    // Context menus carry no group, so their keys are only displayed.
    if (context_->accelerators != nullptr && !page_handles_keys(*node_) && gtk_accelerator_valid(key, modifiers)) {
      gtk_widget_add_accelerator(item_, "activate", context_->accelerators, key, modifiers, GtkAccelFlags{});
      // Remembers exactly what was added, so the next call can remove that same binding.
      registered_key_ = key;
      registered_modifiers_ = modifiers;
    }
  }

  // Fits the longer side to kIconSize and keeps the aspect ratio, scaling up as well as down.
  // 64x32 gives scale 0.25 and 16x8. 8x8 gives 16x16. 100x3 gives 16x0.48, which truncates to 0
  // and is raised to 1.
  void show_icon() {
    if (image_ == nullptr) return;
    const auto& icon = node_->icon();
    if (!icon) {
      gtk_image_clear(GTK_IMAGE(image_));
      return;
    }
    // Both pixbufs are released after the image has taken its own reference to the small one.
    GdkPixbuf* full = icon->to_pixbuf();
    const double scale = static_cast<double>(kIconSize) / std::max(icon->width(), icon->height());
    GdkPixbuf* small = gdk_pixbuf_scale_simple(full, std::max(1, static_cast<int>(icon->width() * scale)),
                                               std::max(1, static_cast<int>(icon->height() * scale)),
                                               GDK_INTERP_BILINEAR);
    gtk_image_set_from_pixbuf(GTK_IMAGE(image_), small);
    g_object_unref(small);
    g_object_unref(full);
  }

  // When activate's default handler has run, a check item has already toggled, so its new state is
  // written back to the node.
  static void on_activate(GtkMenuItem*, gpointer data) {
    auto* view = static_cast<ItemView*>(data);
    // The page may change the menu while it hears of the choice: keep what this needs.
    const std::shared_ptr<Node> node = view->node_;
    const std::shared_ptr<ShowContext> context = view->context_;
    if (node->item_kind() == Kind::check) {
      (void)node->set_checked(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(view->item_)) != FALSE);
    }
    // Stops once the window is gone or detached. The check state has been recorded by then anyway.
    const std::shared_ptr<WindowRef> window = context->window.lock();
    if (!window || window->gtk_window() == nullptr) return;
    // Predefined items are carried out here. Any other item goes to the chosen handler with its
    // node and window.
    if (node->item_kind() == Kind::predefined) {
      act_predefined(*node, window, *context->handlers);
    } else if (context->handlers->chosen) {
      context->handlers->chosen(node, window);
    }
  }

  std::shared_ptr<Node> node_;
  std::shared_ptr<ShowContext> context_;
  GtkWidget* item_ = nullptr;
  GtkWidget* label_ = nullptr;
  GtkWidget* image_ = nullptr;
  // 0 means no accelerator is currently registered in the group.
  guint registered_key_ = 0;
  // The modifiers that went with registered_key_, needed to remove exactly that binding.
  GdkModifierType registered_modifiers_{};
};

// Separators get a bare widget with no view, so they do not follow changes to their node.
GtkWidget* create_item(const std::shared_ptr<Node>& node, const std::shared_ptr<ShowContext>& context) {
  if (node->is_separator()) return gtk_separator_menu_item_new();
  return ItemView::create(node, context);
}

// The theme draws menu bars on the window's background, which a transparent
// window (one whose page draws its own frame) leaves clear: the bar draws the
// theme's background itself, so it stays readable over anything.
void draw_theme_background(GtkWidget* bar) {
  // A single provider, made on the first call, is shared by every bar and kept for the rest of the
  // process.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "menubar { background-color: @theme_bg_color; }", -1, nullptr);
    return css;
  }();
  // APPLICATION priority places this rule above the theme's own menubar style.
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A window's menu bar: the box that holds it above the web view.
struct BarSlot {
  // Vertical box that replaces the web view as the window's child: the bar on top, the view below.
  GtkWidget* box = nullptr;
  GtkWidget* bar = nullptr;
  // One group per window, added to the window once. Bar items register their keys here, and the
  // destructor drops this reference.
  GtkAccelGroup* accelerators = nullptr;
  // The node last set as the bar, returned by menu_bar_of. It is null after the bar is removed.
  std::shared_ptr<Node> menu;

  ~BarSlot() { g_object_unref(accelerators); }
};

// Returns the existing slot. On the first call it moves the web view into a new box, which
// requires the view to still have a parent.
BarSlot& bar_slot(GtkWindow* window, GtkWidget* view) {
  if (auto* slot = static_cast<BarSlot*>(g_object_get_data(G_OBJECT(window), kBarKey))) return *slot;
  auto* slot = new BarSlot;
  slot->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The web view moves into the box; GTK keeps it alive across the move.
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(view)), view);
  // Packed at the end with expand and fill, so the view takes all spare height and the bar added
  // later sits above it.
  gtk_box_pack_end(GTK_BOX(slot->box), view, TRUE, TRUE, 0);
  g_object_unref(view);
  gtk_container_add(GTK_CONTAINER(window), slot->box);
  gtk_widget_show(slot->box);
  slot->accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window, slot->accelerators);
  // The slot is deleted with the window's data, and its destructor then releases the accelerator
  // group.
  g_object_set_data_full(G_OBJECT(window), kBarKey, slot, [](gpointer p) { delete static_cast<BarSlot*>(p); });
  return *slot;
}

}  // namespace

// Replaces, installs or removes a window's bar. A null menu on a window that never had a bar
// changes nothing. A null menu otherwise destroys the bar but keeps the box and group. The window
// needs both its GTK window and its web view.
void set_menu_bar(const std::shared_ptr<WindowRef>& window, const std::shared_ptr<Node>& menu,
                  std::shared_ptr<const MenuHandlers> handlers) {
  GtkWindow* native = window->gtk_window();
  WebKitWebView* view = window->web_view();
  if (native == nullptr || view == nullptr) return;
  auto* existing = static_cast<BarSlot*>(g_object_get_data(G_OBJECT(native), kBarKey));
  if (!menu && existing == nullptr) return;
  BarSlot& slot = bar_slot(native, GTK_WIDGET(view));
  // Destroying the old bar also destroys its items and views, which stop watching their nodes.
  if (slot.bar != nullptr) gtk_widget_destroy(slot.bar);
  slot.bar = nullptr;
  slot.menu = menu;
  if (!menu) return;
  slot.bar = gtk_menu_bar_new();
  draw_theme_background(slot.bar);
  // A fresh context per bar. It carries the slot's group, so the bar's items register window-wide
  // keys.
  auto context = std::make_shared<ShowContext>();
  context->window = window;
  context->handlers = std::move(handlers);
  context->accelerators = slot.accelerators;
  // Filled before packing, then moved to index 0, so the bar is the box's first child whatever
  // order the box holds.
  ShellView::show(GTK_MENU_SHELL(slot.bar), menu, std::move(context));
  gtk_box_pack_start(GTK_BOX(slot.box), slot.bar, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(slot.box), slot.bar, 0);
  gtk_widget_show_all(slot.bar);
}

// Null when there is no GTK window or no slot. After a removal the slot remains and this returns
// its null menu.
std::shared_ptr<Node> menu_bar_of(const WindowRef& window) {
  GtkWindow* native = window.gtk_window();
  if (native == nullptr) return nullptr;
  auto* slot = static_cast<BarSlot*>(g_object_get_data(G_OBJECT(native), kBarKey));
  return slot != nullptr ? slot->menu : nullptr;
}

// Needs a mapped web view. `at` is in the page's physical pixels. It is divided by the integer
// scale factor, then translated into the toplevel's coordinates; without `at` the current pointer
// position is used. At scale 2, (301, 150) becomes (150, 75) in the view.
Status popup(const std::shared_ptr<WindowRef>& window, const std::shared_ptr<Node>& menu,
             std::optional<PhysicalPosition> at, std::shared_ptr<const MenuHandlers> handlers) {
  auto* view = window->web_view() != nullptr ? GTK_WIDGET(window->web_view()) : nullptr;
  if (view == nullptr || !gtk_widget_get_mapped(view)) {
    return error("the window \"" + window->label() + "\" shows no page to open a menu over");
  }
  // Placed in the toplevel's coordinates, from the page's own.
  GtkWidget* toplevel = gtk_widget_get_toplevel(view);
  GdkWindow* surface = gtk_widget_get_window(toplevel);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(view)));
  // A 1x1 rectangle anchors the menu at a single point.
  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    // Never divides by less than 1.
    const int scale = std::max(1, gtk_widget_get_scale_factor(view));
    gtk_widget_translate_coordinates(view, toplevel, static_cast<int>(at->x / scale), static_cast<int>(at->y / scale),
                                     &point.x, &point.y);
  } else {
    // The pointer position relative to the toplevel's own window.
    gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
  }
  // The call came from the page, not from an event GTK saw: the menu's grab
  // takes the pointer from a press of no button, made here.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // Takes a reference, since freeing the event drops one on its window.
  trigger->button.window = GDK_WINDOW(g_object_ref(surface));
  // The time of the event being handled, or GDK_CURRENT_TIME when there is none.
  trigger->button.time = gtk_get_current_event_time();
  trigger->button.x = point.x;
  trigger->button.y = point.y;
  // The device the grab is made on.
  gdk_event_set_device(trigger, pointer);

  // The context has no accelerator group, so popup items show keys but register none.
  GtkWidget* shell = gtk_menu_new();
  auto context = std::make_shared<ShowContext>();
  context->window = window;
  context->handlers = std::move(handlers);
  ShellView::show(GTK_MENU_SHELL(shell), menu, std::move(context));
  gtk_menu_attach_to_widget(GTK_MENU(shell), view, nullptr);
  // Closed menus go once GTK is done with them: the chosen item is activated
  // after the menu has closed.
  g_signal_connect(shell, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
                     // Destruction waits for an idle callback, with an extra reference held
                     // meanwhile, so the menu and its views still exist when the chosen item's
                     // activation arrives. The callback destroys the menu, then drops the
                     // reference.
                     g_idle_add(
                         [](gpointer data) -> gboolean {
                           gtk_widget_destroy(GTK_WIDGET(data));
                           g_object_unref(data);
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(closed));
                   }),
                   nullptr);
  // The menu's top-left corner goes to the point, in the toplevel window's coordinates.
  gtk_menu_popup_at_rect(GTK_MENU(shell), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
  gdk_event_free(trigger);
  // A menu that did not become visible is destroyed at once and reported as an error.
  if (!gtk_widget_get_visible(shell)) {
    gtk_widget_destroy(shell);
    return error("the menu could not open: another program holds the pointer");
  }
  return ok_status();
}

// An emission hook on the widget class's "map" signal. The callback runs each time a top-level
// window is mapped. The function lives on the heap and is deleted by the destroy notify when the
// hook goes. The returned id is what stop_when_windows_show takes.
unsigned long when_windows_show(std::function<void()> shown) {
  // Every "map" of every widget passes here: only top-level windows count.
  return g_signal_add_emission_hook(
      g_signal_lookup("map", GTK_TYPE_WIDGET), 0,
      [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) -> gboolean {
        auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
        if (GTK_IS_WINDOW(widget) && gtk_window_get_window_type(GTK_WINDOW(widget)) == GTK_WINDOW_TOPLEVEL) {
          (*static_cast<std::function<void()>*>(data))();
        }
        // TRUE keeps the hook installed for later emissions.
        return TRUE;
      },
      new std::function<void()>(std::move(shown)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void stop_when_windows_show(unsigned long watch) {
  // Removing the hook also runs its destroy notify, deleting the stored function.
  g_signal_remove_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), watch);
}

// For choices made with no window. A custom item goes to chosen with a null window, and among
// predefined items only quit and about act. Edit and window actions are ignored here.
void choose_outside_windows(const std::shared_ptr<Node>& item, const MenuHandlers& handlers) {
  if (item->item_kind() != Kind::predefined) {
    if (handlers.chosen) handlers.chosen(item, nullptr);
  } else if (item->predefined() == Predefined::quit) {
    if (handlers.quit) handlers.quit();
  } else if (item->predefined() == Predefined::about) {
    show_about(nullptr, item->about(), handlers);
  }
}

}  // namespace quarn::shell::menu
