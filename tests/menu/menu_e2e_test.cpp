// Menus in the real shell on a private display, built through the page's
// global API object: a tree of items built and changed, a menu bar and a context menu
// on screen (screenshots beside the test binary), and items chosen with the
// mouse, through the toolkit, reaching the page's actions.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/window/window_ref.h"
#include "tests/groups/expect_runs.h"
#include "tests/groups/fake_pointer.h"
#include "tests/groups/shell_harness.h"

namespace quarn::testing {
namespace {

// The page's global API object, as window.api; its chosen items in window.chosen.
std::string install_pieces() { return "window.chosen = []; window.api = window.__QUARN__; return 1;"; }

// Depth first through `widget`'s children, the first that `wanted` accepts.
GtkWidget* find_widget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& wanted) {
  // Pre-order search: the widget itself is tested first, and only containers are searched further.
  // The search stops at the first match. A menu item's submenu is not among its container
  // children, so it is not reached this way.
  if (wanted(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  // The returned list is freed below, but the widgets in it are not unreferenced.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
    found = find_widget(GTK_WIDGET(child->data), wanted);
  }
  g_list_free(children);
  return found;
}

// The item of `shell` labelled `text`.
GtkWidget* item_labelled(GtkWidget* shell, const std::string& text) {
  // Matches the first menu item whose first label, found depth first, reads exactly `text`.
  // Because submenus are not searched, callers fetch a submenu with `gtk_menu_item_get_submenu`
  // before looking inside it.
  return find_widget(shell, [&](GtkWidget* widget) {
    if (!GTK_IS_MENU_ITEM(widget)) return false;
    GtkWidget* label = find_widget(widget, [](GtkWidget* w) { return GTK_IS_LABEL(w); });
    return label != nullptr && text == gtk_label_get_text(GTK_LABEL(label));
  });
}

// A box in root-window (screen) pixels.
struct ScreenBox {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where `widget` is on the screen: a widget with a window of its own is where
// that window is; any other lies at its allocation within its parent's window.
ScreenBox on_screen(GtkWidget* widget) {
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  int x = 0, y = 0;
  // `gdk_window_get_origin` gives the screen position of the widget's GdkWindow. A widget without
  // a window of its own shares its parent's window, so its allocation offset is added. For
  // example, origin (100, 50) and allocation (10, 20, 80×30) give (110, 70, 80×30).
  gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
  if (gtk_widget_get_has_window(widget)) return {x, y, area.width, area.height};
  return {x + area.x, y + area.y, area.width, area.height};
}

// Clicks the middle of `widget` with the mouse, as a user does.
void click(ShellHarness& shell, GtkWidget* widget) {
  // The pointer moves to the centre and the loop runs for 0.2 s, so the toolkit handles the motion
  // before the press. The press then stays held for 0.1 s before release. A `spin_until` with a
  // predicate that is never true serves only as a timed wait.
  const ScreenBox box = on_screen(widget);
  FakePointer pointer;
  ASSERT_TRUE(pointer.connected());
  pointer.move_to(box.x + box.width / 2, box.y + box.height / 2);
  shell.spin_until([] { return false; }, 0.2);
  pointer.press(1);
  shell.spin_until([] { return false; }, 0.1);
  pointer.release(1);
}

// What the screen shows in `box`, saved beside the test binary as `name`.
GdkPixbuf* screenshot(const ScreenBox& box, const std::string& name) {
  // Reads from the root window, so the box captures whatever is on screen there, including any
  // window covering it. The caller owns the returned pixbuf and unreferences it.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), box.x, box.y, box.width, box.height);
  if (shot != nullptr) gdk_pixbuf_save(shot, name.c_str(), "png", nullptr, nullptr);
  return shot;
}

// How many pixels of `shot` are light (a menu's background in the desktop's theme).
double light_share(GdkPixbuf* shot) {
  const int channels = gdk_pixbuf_get_n_channels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot);
  const guint8* pixels = gdk_pixbuf_read_pixels(shot);
  int light = 0;
  const int width = gdk_pixbuf_get_width(shot);
  const int height = gdk_pixbuf_get_height(shot);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are addressed by rowstride, which may exceed width times channels. A pixel counts as
      // light when all three colour channels exceed 200.
      const guint8* p = pixels + y * stride + x * channels;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
    }
  }
  return static_cast<double>(light) / (width * height);
}

// Picked ids are joined with spaces, so after two picks the text is "open copy-link".
std::string chosen(ShellHarness& shell) { return shell.eval("main", "return window.chosen.join(' ');").text; }

TEST(MenuE2e, ATreeOfItemsBuiltAndChangedThroughTheGlobalApi) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    const ScriptOutcome installed = shell.eval("main", install_pieces());
    ASSERT_TRUE(installed.ok) << installed.error;
    const ScriptOutcome built = shell.eval("main", R"(
      const { Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem } = api.menu;
      const icon = await api.image.Image.new(new Uint8Array(16 * 16 * 4).fill(200), 16, 16);
      const file = await Submenu.new({ id: 'file', text: 'File', items: [
        { id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+O' },
        { id: 'wrap', text: 'Wrap', checked: true },
        { id: 'logo', text: 'Logo', icon },
        { item: 'Separator' },
        { item: 'Quit' },
      ] });
      const bar = await Menu.new({ id: 'bar', items: [file] });
      const found = await bar.get('wrap');
      const out = [found.constructor.name, await found.isChecked()];
      await found.setChecked(false);
      await found.setText('Wrap lines');
      out.push(await found.isChecked(), await found.text());
      const items = await file.items();
      out.push(items.map((i) => i.kind).join(','));
      const removed = await file.removeAt(0);
      await bar.append(removed);
      out.push((await bar.items()).map((i) => i.id).join(','));
      let refused = '';
      try { await file.append(file); } catch (e) { refused = e; }
      out.push(refused);
      try { await removed.setAccelerator('Ctrl+Nope'); } catch (e) { out.push(e); }
      const quit = items[4];
      out.push(quit.constructor.name, await quit.text());
      return out.join('|');
    )");
    ASSERT_TRUE(built.ok) << built.error;
    // The `get('wrap')` lookup finds the check item nested inside the File submenu. The kinds list
    // is taken before `removeAt(0)`, which is why `items[4]` is still Quit. The removed Open item
    // is appended to the bar, giving "file,open". Adding File to itself is refused, as is an
    // unknown accelerator key.
    EXPECT_EQ(built.text,
              "CheckMenuItem|true|false|Wrap lines|MenuItem,Check,Icon,Predefined,Predefined|file,open|"
              "menu item \"file\" cannot go into \"file\": it would contain itself|"
              "invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\"|PredefinedMenuItem|Quit");
  }));
}

TEST(MenuE2e, AMenuBarAndAContextMenuShowAndTheirItemsReachThePage) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", install_pieces()).ok);
    const ScriptOutcome shown = shell.eval("main", R"(
      const { Menu, Submenu } = api.menu;
      const record = (id) => window.chosen.push(id);
      const bar = await Menu.new({ items: [
        await Submenu.new({ text: 'File', items: [
          { id: 'open', text: 'Open', action: record },
          { id: 'wrap', text: 'Wrap', checked: false, action: record },
        ] }),
      ] });
      await bar.setAsWindowMenu();
      window.context = await Menu.new({ items: [{ id: 'copy-link', text: 'Copy link', action: record }] });
      return 'shown';
    )");
    ASSERT_TRUE(shown.ok) << shown.error;

    auto main = shell.app().window("main");
    GtkWidget* window = GTK_WIDGET(main->gtk_window());
    // The menu bar sits above the page, once GTK has laid the window out again.
    GtkWidget* bar = nullptr;
    GtkAllocation bar_area{}, page_area{};
    // `spin_until` polls until the predicate holds. Layout is done when the bar is mapped at the
    // top, taller than 10 pixels, and the page begins exactly at the bar's height.
    EXPECT_TRUE(shell.spin_until([&] {
      bar = find_widget(window, [](GtkWidget* w) { return GTK_IS_MENU_BAR(w) && gtk_widget_get_mapped(w); });
      if (bar == nullptr) return false;
      gtk_widget_get_allocation(bar, &bar_area);
      gtk_widget_get_allocation(GTK_WIDGET(main->web_view()), &page_area);
      return bar_area.y == 0 && bar_area.height > 10 && page_area.y == bar_area.height;
    })) << "menu bar at " << bar_area.y << " high " << bar_area.height << ", page at " << page_area.y;
    ASSERT_NE(bar, nullptr);
    // Gives the bar 0.3 s to be painted before its pixels are read.
    shell.spin_until([] { return false; }, 0.3);
    GdkPixbuf* bar_shot = screenshot(on_screen(bar), "menu-bar.png");
    ASSERT_NE(bar_shot, nullptr);
    // More than half light pixels is taken as the theme's menu background having been drawn.
    EXPECT_GT(light_share(bar_shot), 0.5);
    g_object_unref(bar_shot);

    // File, then Open, with the mouse.
    click(shell, item_labelled(bar, "File"));
    GtkWidget* open = nullptr;
    // The submenu maps only after the click is handled, so File and Open are looked up again on
    // each poll.
    ASSERT_TRUE(shell.spin_until([&] {
      GtkWidget* file = item_labelled(bar, "File");
      GtkWidget* submenu = file ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(file)) : nullptr;
      open = submenu ? item_labelled(submenu, "Open") : nullptr;
      return open != nullptr && gtk_widget_get_mapped(open);
    }));
    click(shell, open);
    // Open's action pushes its id into `window.chosen`, so this shows the click went through GTK
    // to the page.
    ASSERT_TRUE(shell.spin_until([&] { return chosen(shell) == "open"; })) << chosen(shell);

    // A context menu at a point of the page.
    ASSERT_TRUE(shell.eval("main", R"(
      await window.context.popup(new api.dpi.LogicalPosition(40, 60)); return 1;
    )").ok);
    GtkWidget* popup = nullptr;
    ASSERT_TRUE(shell.spin_until([&] {
      // Menus attached to the web view are listed; GTK keeps that list, so it is not freed here.
      // The first one counts only once it is mapped.
      GList* menus = gtk_menu_get_for_attach_widget(GTK_WIDGET(main->web_view()));
      popup = menus != nullptr && gtk_widget_get_mapped(GTK_WIDGET(menus->data)) ? GTK_WIDGET(menus->data) : nullptr;
      return popup != nullptr;
    }));
    const ScreenBox page = on_screen(GTK_WIDGET(main->web_view()));
    const ScreenBox menu = on_screen(popup);
    // The popup's corner must lie within 4 pixels of the point (40, 60) given relative to the
    // page.
    EXPECT_NEAR(menu.x - page.x, 40, 4);
    EXPECT_NEAR(menu.y - page.y, 60, 4);
    shell.spin_until([] { return false; }, 0.3);
    GdkPixbuf* popup_shot = screenshot(menu, "context-menu.png");
    ASSERT_NE(popup_shot, nullptr);
    EXPECT_GT(light_share(popup_shot), 0.5);
    g_object_unref(popup_shot);
    click(shell, item_labelled(popup, "Copy link"));
    // `window.chosen` accumulates, so the earlier "open" stays in front.
    ASSERT_TRUE(shell.spin_until([&] { return chosen(shell) == "open copy-link"; })) << chosen(shell);
  }));
}

// The menu bar `label`'s window shows now; null when none.
GtkWidget* menu_bar_of(ShellHarness& shell, const std::string& label) {
  auto window = shell.app().window(label);
  // Both a missing window and one without a GTK window give null. Only a mapped menu bar counts.
  if (!window || window->gtk_window() == nullptr) return nullptr;
  return find_widget(GTK_WIDGET(window->gtk_window()),
                     [](GtkWidget* w) { return GTK_IS_MENU_BAR(w) && gtk_widget_get_mapped(w); });
}

TEST(MenuE2e, TheApplicationMenuShowsInEveryWindowAndGoesWithTheWindowThatSetIt) {
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", install_pieces()).ok);
    // The application menu of main, then a window opened after it.
    const ScriptOutcome set = shell.eval("main", R"(
      const bar = await api.menu.Menu.new({ items: [await api.menu.Submenu.new({ text: 'Main', items: [] })] });
      await bar.setAsAppMenu();
      await new api.webviewWindow.WebviewWindow('notebook', { url: '/notebook-standalone', width: 500, height: 400 })
          .ready;
      return 1;
    )");
    ASSERT_TRUE(set.ok) << set.error;
    ASSERT_TRUE(shell.spin_until([&] { return menu_bar_of(shell, "main") != nullptr; }));
    // The notebook opened after `setAsAppMenu`, yet it still shows main's application menu.
    ASSERT_TRUE(shell.spin_until([&] { return menu_bar_of(shell, "notebook") != nullptr; }));
    EXPECT_NE(item_labelled(menu_bar_of(shell, "notebook"), "Main"), nullptr);

    // The notebook's own application menu replaces it everywhere, and goes with the notebook.
    ASSERT_TRUE(shell.wait_loaded("notebook"));
    ASSERT_TRUE(shell.eval("notebook", install_pieces()).ok);
    const ScriptOutcome own = shell.eval("notebook", R"(
      const bar = await api.menu.Menu.new({ items: [await api.menu.Submenu.new({ text: 'Notebook', items: [] })] });
      await bar.setAsAppMenu();
      return 1;
    )");
    ASSERT_TRUE(own.ok) << own.error;
    // The notebook's own application menu replaces the contents of main's bar as well.
    ASSERT_TRUE(shell.spin_until([&] {
      GtkWidget* bar = menu_bar_of(shell, "main");
      return bar != nullptr && item_labelled(bar, "Notebook") != nullptr;
    }));
    (void)shell.eval("notebook", "api.window.getCurrentWindow().destroy(); return 1;");
    ASSERT_TRUE(shell.spin_until([&] { return !shell.app().window("notebook"); }));
    // Once the window that set the application menu is destroyed, main is left with no mapped menu
    // bar.
    EXPECT_TRUE(shell.spin_until([&] { return menu_bar_of(shell, "main") == nullptr; }));
  }));
}

// The About dialog on screen; null when none shows.
GtkAboutDialog* shown_about_dialog() {
  // The caller owns this list but not the windows in it, so only the list is freed. The first
  // visible About dialog is returned.
  GList* windows = gtk_window_list_toplevels();
  GtkAboutDialog* found = nullptr;
  for (GList* w = windows; w != nullptr && found == nullptr; w = w->next) {
    if (GTK_IS_ABOUT_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found = GTK_ABOUT_DIALOG(w->data);
  }
  g_list_free(windows);
  return found;
}

TEST(MenuE2e, AboutShowsOnlyHttpHttpsAndMailtoWebsitesAsLinks) {
  struct Case {
    const char* website;
    bool link;
  };
  // Only http, https (in any letter case) and mailto with an address become links. A bare host, a
  // scheme with no "//", a space, or another scheme does not.
  const Case cases[] = {
      {"https://quarn.app/help", true},
      {"HTTP://quarn.app", true},
      {"mailto:writer@quarn.app", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"quarn.app", false},
      {"https:quarn.app", false},
      {"mailto:", false},
      {"https://quarn.app/a b", false},
  };
  EXPECT_RUNS(ShellHarness::run({}, [&](ShellHarness& shell) {
    ASSERT_TRUE(shell.wait_loaded("main"));
    ASSERT_TRUE(shell.eval("main", install_pieces()).ok);
    std::string sites = "[";
    // Each site is wrapped in single quotes to build a JavaScript array. This works only because
    // no site contains a quote or a backslash; the trailing comma is valid JavaScript.
    for (const Case& c : cases) sites += "'" + std::string(c.website) + "',";
    const ScriptOutcome set = shell.eval("main", "const sites = " + sites + R"(];
      const items = [];
      for (let i = 0; i < sites.length; i++) {
        items.push(await api.menu.PredefinedMenuItem.new(
            { item: 'About', text: 'About ' + i, about: { website: sites[i], comments: 'A writing desk.' } }));
      }
      const bar = await api.menu.Menu.new({ items: [await api.menu.Submenu.new({ text: 'Help', items })] });
      await bar.setAsWindowMenu();
      return 1;
    )");
    ASSERT_TRUE(set.ok) << set.error;
    ASSERT_TRUE(shell.spin_until([&] { return menu_bar_of(shell, "main") != nullptr; }));
    GtkWidget* help = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item_labelled(menu_bar_of(shell, "main"), "Help")));
    ASSERT_NE(help, nullptr);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Case& c = cases[i];
      GtkWidget* item = item_labelled(help, "About " + std::to_string(i));
      ASSERT_NE(item, nullptr) << c.website;
      // The item is activated directly rather than by the mouse, so each case opens its dialog
      // quickly.
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
      GtkAboutDialog* dialog = nullptr;
      ASSERT_TRUE(shell.spin_until([&] { return (dialog = shown_about_dialog()) != nullptr; })) << c.website;
      const char* website = gtk_about_dialog_get_website(dialog);
      const std::string comments = gtk_about_dialog_get_comments(dialog);
      if (c.link) {
        EXPECT_STREQ(website, c.website);
        EXPECT_EQ(comments, "A writing desk.");
      } else {
        EXPECT_EQ(website, nullptr) << c.website;
        // A refused website is not set. It is instead appended to the comments after a newline, so
        // it still appears as plain text.
        EXPECT_EQ(comments, "A writing desk.\n" + std::string(c.website));
      }
      // The dialog is destroyed so the next case does not find this one.
      gtk_widget_destroy(GTK_WIDGET(dialog));
    }
  }));
}

}  // namespace
}  // namespace quarn::testing
