// A tray icon made by a page in the real shell, seen by a stand-in tray host on
// the session bus: the host clicks it and chooses from its menu, and the
// page's actions run; removing it by id takes it off the desktop.
#include <gtest/gtest.h>

#include "tests/groups/expect_runs.h"
#include "tests/groups/shell_harness.h"
#include "tests/tray/stand_in_watcher.h"

namespace quarn::testing {
namespace {

TEST(TrayE2e, AHostClicksTheIconAndChoosesFromItsMenuAndThePageHearsIt) {
  // The whole body runs inside the real shell's harness. The host is created and owns its name
  // before the page makes the icon, so the icon registers with it.
  EXPECT_RUNS(ShellHarness::run({}, [](ShellHarness& shell) {
    StandInWatcher host;
    ASSERT_TRUE(host.ready());
    ASSERT_TRUE(shell.wait_loaded("main"));
    // `heard` and `api` live on `window`, so later evals in the same page see them.
    ASSERT_TRUE(shell.eval("main", "window.heard = []; window.api = window.__QUARN__; return 1;").ok);
    // A 4×4 opaque white image (4·4·4 = 64 bytes of 255). menuOnLeftClick false makes a left click
    // an action instead of opening the menu.
    const ScriptOutcome made = shell.eval("main", R"(
      const { Menu } = api.menu;
      const { TrayIcon } = api.tray;
      const icon = await api.image.Image.new(new Uint8Array(4 * 4 * 4).fill(255), 4, 4);
      const menu = await Menu.new({ items: [{ id: 'open-notebook', text: 'Notebook', action: (id) => heard.push(id) }] });
      await TrayIcon.new({ id: 'quarn', icon, menu, title: '砚舟写作', tooltip: 'Writing', menuOnLeftClick: false,
                           action: (event) => heard.push(event.type + ' ' + event.button) });
      return 1;
    )");
    ASSERT_TRUE(made.ok) << made.error;
    // Exactly one registration is expected: the page makes one icon.
    ASSERT_TRUE(shell.spin_until([&] { return host.registered().size() == 1; }));
    const std::string service = host.registered()[0];
    GVariant* title = host.item_property(service, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(g_variant_get_string(title, nullptr), "砚舟写作");
    g_variant_unref(title);
    // Follows menuOnLeftClick: false.
    GVariant* left_opens_menu = host.item_property(service, "ItemIsMenu");
    ASSERT_NE(left_opens_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(left_opens_menu));
    g_variant_unref(left_opens_menu);

    // Activate at (5, 5) is the host's left click, and the icon's action pushes "Click Left".
    GVariant* done = host.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                               g_variant_new("(ii)", 5, 5));
    ASSERT_NE(done, nullptr);
    g_variant_unref(done);
    // The menu's object path is read from the item rather than assumed.
    GVariant* menu_path = host.item_property(service, "Menu");
    ASSERT_NE(menu_path, nullptr);
    const std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    const auto items = host.menu_items(service, path);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(host.click_menu_item(service, path, items[0].id));

    const auto heard = [&] { return shell.eval("main", "return heard.join(',');").text; };
    // The order is fixed: the click came before the menu choice, so the expected text is "Click
    // Left,open-notebook".
    EXPECT_TRUE(shell.spin_until([&] { return heard() == "Click Left,open-notebook"; })) << heard();

    ASSERT_TRUE(shell.eval("main", "await api.tray.TrayIcon.removeById('quarn'); return 1;").ok);
    // Removing the icon by id shows up as its one name vanishing.
    EXPECT_TRUE(shell.spin_until([&] { return host.gone().size() == 1; }));
  }));
}

}  // namespace
}  // namespace quarn::testing
