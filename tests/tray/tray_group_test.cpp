// The "tray" group against a stand-in tray host on the private session bus:
// the icon registers with its icon, title, tooltip and menu, clicks and menu
// choices come back as events, and the icon leaves the desktop when it is
// hidden, removed or its window closes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>

#include "shell/groups/builtin_groups.h"
#include "shell/groups/page_events.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"
#include "tests/tray/stand_in_watcher.h"

namespace quarn::shell {
namespace {

using nlohmann::json;
using quarn::testing::call_group;
using quarn::testing::FakeWindow;
using quarn::testing::PrivateSessionBus;
using quarn::testing::StandInWatcher;

// Runs the builtin groups against two fake windows and records every menu and tray event as "name
// payload". `bus_` is declared first, so the private bus outlives the App and the windows.
class TrayGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<App>(AppContext(), nullptr);
    ASSERT_TRUE(register_builtin_groups(*app_).ok());
    ASSERT_TRUE(app_->register_window(main_).ok());
    ASSERT_TRUE(app_->register_window(notebook_).ok());
    for (const auto event : {kMenuEvent, kTrayEvent}) {
      // A nullopt target listens to the event whichever window it comes from.
      app_->events().listen(std::string(event), std::nullopt, [this](std::string_view name, std::string_view payload) {
        events_.push_back(std::string(name) + " " + std::string(payload));
      });
    }
  }
  // The App goes first so its icons leave the bus. The predicate is never true, so the spin lasts
  // its full 0.1 s purely to run pending loop work before `bus_` goes down.
  void TearDown() override {
    app_.reset();
    // Let the closed connections' last messages go.
    StandInWatcher::spin_until([] { return false; }, 0.1);
  }

  // Commands run as `main_` unless another window is given.
  std::string call(const std::string& command, const json& args, std::shared_ptr<FakeWindow> window = nullptr) {
    return call_group(*app_, command, args.dump(), window ? window : main_);
  }
  // Expects an "ok " answer and parses what follows, so "ok null" gives JSON null; a failing
  // answer is reported, then parsed from its fourth character onward.
  json ok(const std::string& command, const json& args, std::shared_ptr<FakeWindow> window = nullptr) {
    const std::string answer = call(command, args, window);
    EXPECT_EQ(answer.substr(0, 3), "ok ") << command << " " << args.dump() << ": " << answer;
    return answer.size() > 3 ? json::parse(answer.substr(3)) : json();
  }

  // Declared first, so it is constructed before and destroyed after every other member.
  PrivateSessionBus bus_;
  std::unique_ptr<App> app_;
  std::shared_ptr<FakeWindow> main_ = std::make_shared<FakeWindow>("main");
  std::shared_ptr<FakeWindow> notebook_ = std::make_shared<FakeWindow>("notebook");
  std::vector<std::string> events_;
};

TEST_F(TrayGroup, RegistersWithItsLooksAndSendsClicksAndMenuChoicesToThePages) {
  StandInWatcher host;
  ASSERT_TRUE(host.ready());
  // 2×1 RGBA: an opaque red pixel, then blue at alpha 128.
  const json icon = ok("plugin:image|new", {{"rgba", {255, 0, 0, 255, 0, 0, 255, 128}}, {"width", 2}, {"height", 1}});
  // A plain item, a check item and a separator, in that order, so the menu read back below can be
  // checked by index.
  const json menu = ok("plugin:menu|new",
                       {{"kind", "Menu"},
                        {"options",
                         {{"items",
                           {{{"kind", "MenuItem"}, {"options", {{"id", "show"}, {"text", "Show_window"}}}},
                            {{"kind", "Check"}, {"options", {{"id", "mute"}, {"text", "Mute"}}}},
                            {{"kind", "Predefined"}, {"options", {{"item", "Separator"}}}}}}}}});
  // The menu is passed by its resource id, the icon as the whole object `image|new` answered.
  const json tray = ok("plugin:tray|new", {{"options",
                                            {{"id", "quarn"},
                                             {"icon", icon},
                                             {"menu", menu["rid"]},
                                             {"tooltip", "Writing"},
                                             {"title", "Quarn"}}}});
  EXPECT_EQ(tray["id"], "quarn");
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.registered().size() == 1; }));
  const std::string service = host.registered()[0];
  // rfind at position 0 returns 0 exactly when the name starts with the prefix.
  EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;

  GVariant* title = host.item_property(service, "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Quarn");
  g_variant_unref(title);
  GVariant* tooltip = host.item_property(service, "ToolTip");
  ASSERT_NE(tooltip, nullptr);
  const gchar* tip = nullptr;
  // ToolTip is "(sa(iiay)ss)": icon name, pixmaps, title, description; the tooltip text is the
  // title, the third field.
  g_variant_get(tooltip, "(&s@a(iiay)&s&s)", nullptr, nullptr, &tip, nullptr);
  EXPECT_STREQ(tip, "Writing");
  g_variant_unref(tooltip);
  // The pixels as ARGB in network order, alpha first.
  GVariant* pixmaps = host.item_property(service, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  GVariant* argb = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &argb);
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(argb, &size, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  // Each RGBA pixel is reordered to ARGB: (255,0,0,255) becomes 255,255,0,0 and (0,0,255,128)
  // becomes 128,0,0,255.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), (std::vector<std::uint8_t>{255, 255, 0, 0, 128, 0, 0, 255}));
  g_variant_unref(argb);
  g_variant_unref(pixmaps);

  // Activate(10, 20) comes back as a left Click carrying that position.
  GVariant* clicked = host.call(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                g_variant_new("(ii)", 10, 20));
  ASSERT_NE(clicked, nullptr);
  g_variant_unref(clicked);
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return !events_.empty(); }));
  EXPECT_EQ(events_[0],
            R"(quarn:tray-event {"id":"quarn","type":"Click","button":"Left","position":{"x":10,"y":20}})");

  GVariant* menu_path = host.item_property(service, "Menu");
  ASSERT_NE(menu_path, nullptr);
  const std::string path = g_variant_get_string(menu_path, nullptr);
  g_variant_unref(menu_path);
  const auto items = host.menu_items(service, path);
  ASSERT_EQ(items.size(), 3u);
  // The label "Show_window" is sent as "Show__window": the underscore is doubled so a host does
  // not take it for a mnemonic.
  EXPECT_EQ(items[0].label, "Show__window");  // a label's own "_" is no mnemonic
  EXPECT_EQ(items[1].type, "checkmark");
  EXPECT_EQ(items[2].type, "separator");
  // Only the plain and the check item are clicked, so exactly two menu events follow the click
  // event, three in all.
  for (int index : {0, 1}) ASSERT_TRUE(host.click_menu_item(service, path, items[index].id));
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return events_.size() == 3; }));
  EXPECT_EQ(events_[1], R"(quarn:menu-event {"id":"show"})");
  EXPECT_EQ(events_[2], R"(quarn:menu-event {"id":"mute"})");
  // Clicking the check item toggled it, so is_checked answers true. menu|get answers the item,
  // with its own rid.
  const json mute = ok("plugin:menu|get", {{"rid", menu["rid"]}, {"id", "mute"}});
  EXPECT_EQ(ok("plugin:menu|is_checked", {{"rid", mute["rid"]}}), true);

  ok("plugin:tray|set_title", {{"rid", tray["rid"]}, {"title", "Quarn 2"}});
  title = host.item_property(service, "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "Quarn 2");
  g_variant_unref(title);

  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "quarn"}}), tray["rid"]);
  // Removal answers "ok null" at once; the host hears of it when the name vanishes.
  EXPECT_EQ(call("plugin:tray|remove_by_id", {{"id", "quarn"}}), "ok null");
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.gone().size() == 1; }));
  EXPECT_EQ(host.gone()[0], service);
  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "quarn"}}), nullptr);
  // The removed icon's rid is no longer open, and its id no longer names anything.
  EXPECT_EQ(call("plugin:tray|set_title", {{"rid", tray["rid"]}, {"title", "x"}}),
            "err resource id " + std::to_string(tray["rid"].get<int>()) + " is not open in this window");
  EXPECT_EQ(call("plugin:tray|remove_by_id", {{"id", "quarn"}}), "err there is no tray icon with id \"quarn\"");
}

TEST_F(TrayGroup, AppearsWhenAHostStartsAndGoesWhenHiddenOrItsWindowCloses) {
  // No host yet: the icon waits for one.
  const json tray = ok("plugin:tray|new", {{"options", {{"id", "later"}}}}, notebook_);
  StandInWatcher host;
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.registered().size() == 1; }));

  // Hiding drops the icon's name, and showing registers it again; `registered()` keeps the first
  // entry, so it reaches 2.
  ok("plugin:tray|set_visible", {{"rid", tray["rid"]}, {"visible", false}}, notebook_);
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.gone().size() == 1; }));
  ok("plugin:tray|set_visible", {{"rid", tray["rid"]}, {"visible", true}}, notebook_);
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.registered().size() == 2; }));

  // Another window neither finds nor removes it.
  EXPECT_EQ(ok("plugin:tray|get_by_id", {{"id", "later"}}), nullptr);
  // Lookup and removal by id only see the calling window's icons.
  EXPECT_EQ(call("plugin:tray|remove_by_id", {{"id", "later"}}), "err there is no tray icon with id \"later\"");
  // Creation, though, refuses an id that any window already uses.
  EXPECT_EQ(call("plugin:tray|new", {{"options", {{"id", "later"}}}}),
            "err a tray icon with id \"later\" exists already");

  // Forgetting the window removes its icon, which is the second vanish seen, and frees the id for
  // the next line.
  app_->forget_window("notebook");
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.gone().size() == 2; }));
  // The id is free again.
  ok("plugin:tray|new", {{"options", {{"id", "later"}}}});
}

// Counts the entries in /proc/self/fd; only the difference between two counts taken the same way
// is used.
std::size_t open_descriptors() {
  const auto all = std::filesystem::directory_iterator("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(all), end(all)));
}

// The icons share the program's one session-bus connection, so a page's trays
// cost no descriptors; a host still reaches each icon at its own name, and
// learns of each removal on its own.
TEST_F(TrayGroup, IconsShareOneConnectionAndAreStillReachedAndRemovedOneByOne) {
  StandInWatcher host;
  ASSERT_TRUE(host.ready());
  std::vector<json> trays = {ok("plugin:tray|new", {{"options", {{"id", "t0"}, {"title", "T0"}}}})};
  // The baseline is taken after the first icon, so whatever the first one opens is outside the
  // measure, and the nine that follow must add nothing.
  const std::size_t descriptors = open_descriptors();
  for (int i = 1; i < 10; ++i) {
    const std::string n = std::to_string(i);
    trays.push_back(ok("plugin:tray|new", {{"options", {{"id", "t" + n}, {"title", "T" + n}}}}));
  }
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.registered().size() == 10; }));
  // Equal counts mean that ten registered icons added no descriptors after the first.
  EXPECT_EQ(open_descriptors(), descriptors);
  const std::vector<std::string> services = host.registered();
  for (int i : {0, 5, 9}) {
    GVariant* title = host.item_property(services[i], "Title");
    ASSERT_NE(title, nullptr) << i;
    EXPECT_EQ(g_variant_get_string(title, nullptr), "T" + std::to_string(i));
    g_variant_unref(title);
  }
  // Hosts read all properties at once, too.
  GVariant* all = host.call(services[7], "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                            g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(all, nullptr);
  const gchar* title_of_all = nullptr;
  // GetAll answers "(a{sv})"; child 0 is the property dictionary.
  GVariant* properties = g_variant_get_child_value(all, 0);
  EXPECT_TRUE(g_variant_lookup(properties, "Title", "&s", &title_of_all));
  EXPECT_STREQ(title_of_all, "T7");
  g_variant_unref(properties);
  g_variant_unref(all);

  // Only t3 goes: the host sees that one name vanish, a call to it then fails, and t4 still
  // answers.
  EXPECT_EQ(call("plugin:tray|remove_by_id", {{"id", "t3"}}), "ok null");
  ASSERT_TRUE(StandInWatcher::spin_until([&] { return host.gone().size() == 1; }));
  EXPECT_EQ(host.gone()[0], services[3]);
  std::string failure;
  // A call to the vanished name returns null, with the error text left in `failure`.
  EXPECT_EQ(host.call(services[3], "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Title"), &failure),
            nullptr);
  GVariant* title = host.item_property(services[4], "Title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(g_variant_get_string(title, nullptr), "T4");
  g_variant_unref(title);
  // Past the window's cap of 16 icons, a new one is refused.
  for (int i = 10; i < 17; ++i) ok("plugin:tray|new", {{"options", {{"id", "t" + std::to_string(i)}}}});
  // t0–t9 without t3 leave 9 icons, and i = 10..16 adds 7 to make 16, so t17 would be the 17th
  // handle and is refused.
  EXPECT_EQ(call("plugin:tray|new", {{"options", {{"id", "t17"}}}}),
            "err this window holds 16 tray handles, and may hold at most 16: close some first");
}

TEST_F(TrayGroup, BadArgumentsAndHandlesAnswerAnError) {
  const json item = ok("plugin:menu|new", {{"kind", "MenuItem"}});
  const json tray = ok("plugin:tray|new", json::object());
  // An icon made in `notebook_`, kept as its rid's JSON text; `main_` must not be able to use it.
  const std::string foreign = ok("plugin:tray|new", json::object(), notebook_)["rid"].dump();
  // Argument type errors, a resource of the wrong kind, a menu item passed as a menu, and a
  // missing key each answer an error, while the two setters with no effect here answer "ok null".
  const std::pair<std::string, std::string> cases[] = {
      {call("plugin:tray|new", {{"options", {{"tooltip", 5}}}}),
       "err invalid args `options` for command `new`: field `tooltip`: invalid type: integer `5`, expected a string"},
      {call("plugin:tray|new", {{"options", {{"icon", item["rid"]}}}}),
       "err resource id " + item["rid"].dump() + " is not an image"},
      {call("plugin:tray|new", {{"options", {{"menu", item["rid"]}}}}),
       "err menu item \"" + item["id"].get<std::string>() + "\" (MenuItem) has no items"},
      {call("plugin:tray|set_visible", {{"rid", tray["rid"]}}),
       "err invalid args `visible` for command `set_visible`: command set_visible missing required key visible"},
      {call("plugin:tray|set_icon_as_template", {{"rid", tray["rid"]}, {"asTemplate", true}}), "ok null"},
      {call("plugin:tray|set_temp_dir_path", {{"rid", tray["rid"]}, {"path", "/tmp"}}), "ok null"},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(answer, expected);

  // Every setter is called with the foreign rid alone.
  const char* commands[] = {"set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
                            "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"};
  for (const char* command : commands) {
    // Though the other arguments are missing, the answer is the foreign-handle error, so the
    // window check comes first.
    EXPECT_EQ(call(std::string("plugin:tray|") + command, {{"rid", std::stoi(foreign)}}),
              "err resource id " + foreign + " is not open in this window")
        << command;
  }
}

}  // namespace
}  // namespace quarn::shell
