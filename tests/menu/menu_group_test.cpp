// The "menu" group's commands on handles, without windows on screen: building
// and changing a tree of items, the errors of bad arguments and bad shapes, and
// handles that are closed, foreign or gone with their window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/groups/builtin_groups.h"
#include "tests/support/fake_window.h"
#include "tests/groups/group_call.h"

namespace quarn::shell {
namespace {

using nlohmann::json;
using quarn::testing::call_group;
using quarn::testing::FakeWindow;

// Fixture for the menu commands: one App with the builtin groups and two fake windows, "main" and
// "notebook". Calls go to main_ unless another window is passed, which lets the tests check which
// window owns each handle.
class MenuGroup : public ::testing::Test {
 protected:
  // The ASSERTs stop the test here if registering the groups or either window fails, so no test
  // runs against a half-built App.
  void SetUp() override {
    AppContext context;
    context.package_info.name = "quarn";
    app_ = std::make_unique<App>(std::move(context), nullptr);
    ASSERT_TRUE(register_builtin_groups(*app_).ok());
    ASSERT_TRUE(app_->register_window(main_).ok());
    ASSERT_TRUE(app_->register_window(notebook_).ok());
  }

  // Prefixes "plugin:menu|" to the command name and sends the arguments as JSON text. It returns
  // the raw answer, which starts with "ok " or "err ". A null window falls back to main_.
  std::string call(const std::string& name, const json& args, std::shared_ptr<FakeWindow> window = nullptr) {
    return call_group(*app_, "plugin:menu|" + name, args.dump(), window ? window : main_);
  }
  // The answer of a call that must succeed, as JSON.
  json ok(const std::string& name, const json& args, std::shared_ptr<FakeWindow> window = nullptr) {
    const std::string answer = call(name, args, window);
    // This is EXPECT, not ASSERT, so a refused call reports its command, arguments and answer, and
    // the test still runs on.
    EXPECT_EQ(answer.substr(0, 3), "ok ") << name << " " << args.dump() << ": " << answer;
    // The JSON after the three-character "ok " prefix is parsed. A bare answer of three characters
    // or fewer gives a null json.
    return answer.size() > 3 ? json::parse(answer.substr(3)) : json();
  }
  // Returns the ids of the children of the menu with handle rid, in the order the items command
  // lists them.
  std::vector<std::string> ids(std::uint32_t rid) {
    std::vector<std::string> out;
    for (const auto& item : ok("items", {{"rid", rid}})) out.push_back(item["id"]);
    return out;
  }

  std::unique_ptr<App> app_;
  // Both windows are member initializers, so they exist before SetUp registers them with the App.
  std::shared_ptr<FakeWindow> main_ = std::make_shared<FakeWindow>("main");
  std::shared_ptr<FakeWindow> notebook_ = std::make_shared<FakeWindow>("notebook");
};

// Builds a menu bar in one call, walks it by handle, moves items between menus, and toggles item
// state through the commands.
TEST_F(MenuGroup, BuildsAndChangesATreeOfItems) {
  // One nested "new" makes the whole tree: a Menu "bar" holding a Submenu "file", which holds a
  // MenuItem and two Predefined items. The answer carries the id and the rid of the top menu only.
  const json bar = ok("new", {{"kind", "Menu"},
                              {"options",
                               {{"id", "bar"},
                                {"items",
                                 {{{"kind", "Submenu"},
                                   {"options",
                                    {{"id", "file"},
                                     {"text", "File"},
                                     {"items",
                                      {{{"kind", "MenuItem"}, {"options", {{"id", "open"}, {"text", "Open"}, {"accelerator", "Ctrl+O"}}}},
                                       {{"kind", "Predefined"}, {"options", {{"item", "Separator"}}}},
                                       {{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}}}}}}}}}}}});
  EXPECT_EQ(bar["id"], "bar");
  const std::uint32_t bar_rid = bar["rid"];
  // get finds a descendant by id and answers with a handle of its own, which the items command
  // then takes.
  const json file = ok("get", {{"rid", bar_rid}, {"id", "file"}});
  EXPECT_EQ(file["kind"], "Submenu");
  const std::uint32_t file_rid = file["rid"];
  const json items = ok("items", {{"rid", file_rid}});
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["id"], "open");
  EXPECT_EQ(items[2]["kind"], "Predefined");
  // The Quit item was given no text; its text comes from its predefined kind.
  EXPECT_EQ(ok("text", {{"rid", items[2]["rid"]}}), "Quit");

  const json wrap = ok("new", {{"kind", "Check"}, {"options", {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}}}});
  const std::uint32_t wrap_rid = wrap["rid"];
  // Position 1 puts wrap after open. Prepend then makes "new" in place at the front, so the order
  // is new, open, wrap, separator, quit. The predefined ids were never given, so they are taken
  // from the earlier items answer.
  ok("insert", {{"rid", file_rid}, {"items", {wrap_rid}}, {"position", 1}});
  ok("prepend", {{"rid", file_rid}, {"items", {{{"kind", "MenuItem"}, {"options", {{"id", "new"}, {"text", "New"}}}}}}});
  EXPECT_EQ(ids(file_rid), (std::vector<std::string>{"new", "open", "wrap", items[1]["id"], items[2]["id"]}));

  EXPECT_EQ(ok("is_checked", {{"rid", wrap_rid}}), true);
  ok("set_checked", {{"rid", wrap_rid}, {"checked", false}});
  EXPECT_EQ(ok("is_checked", {{"rid", wrap_rid}}), false);
  ok("set_text", {{"rid", wrap_rid}, {"text", "Wrap lines"}});
  EXPECT_EQ(ok("text", {{"rid", wrap_rid}}), "Wrap lines");
  ok("set_enabled", {{"rid", wrap_rid}, {"enabled", false}});
  EXPECT_EQ(ok("is_enabled", {{"rid", wrap_rid}}), false);
  ok("set_accelerator", {{"rid", wrap_rid}, {"accelerator", "Alt+W"}});
  // A null accelerator clears the one set just before; both calls only have to succeed.
  ok("set_accelerator", {{"rid", wrap_rid}, {"accelerator", nullptr}});

  // Removed items keep their handles and may go elsewhere.
  const json removed = ok("remove_at", {{"rid", file_rid}, {"position", 0}});
  EXPECT_EQ(removed["id"], "new");
  // File now holds five items, so position 9 is past the end. remove_at answers null here, where
  // insert past the end is an error.
  EXPECT_EQ(ok("remove_at", {{"rid", file_rid}, {"position", 9}}), nullptr);
  ok("remove", {{"rid", file_rid}, {"item", wrap_rid}});
  // Both items were taken out of file first, so append accepts them; an item still in a menu is
  // refused.
  ok("append", {{"rid", bar_rid}, {"items", {wrap_rid, removed["rid"]}}});
  EXPECT_EQ(ids(bar_rid), (std::vector<std::string>{"file", "wrap", "new"}));
  EXPECT_EQ(ok("get", {{"rid", bar_rid}, {"id", "nothing"}}), nullptr);

  // The two application-menu commands of another desktop do nothing here.
  EXPECT_EQ(call("set_as_windows_menu_for_nsapp", {{"rid", file_rid}}), "ok null");
  EXPECT_EQ(call("set_as_help_menu_for_nsapp", {{"rid", file_rid}}), "ok null");

  // create_default takes no options, and its menu has four top-level items.
  const json defaults = ok("create_default", json::object());
  EXPECT_EQ(ids(defaults["rid"]).size(), 4u);
}

// Every malformed kind, option, shape or target answers "err " with its message, and the tree
// built first is left as it was.
TEST_F(MenuGroup, BadArgumentsAndShapesAnswerAnError) {
  // The tree is m, holding s, which holds i. The cycle, duplicate and removal cases below lean on
  // it.
  const std::uint32_t menu = ok("new", {{"kind", "Menu"}, {"options", {{"id", "m"}}}})["rid"];
  const std::uint32_t sub = ok("new", {{"kind", "Submenu"}, {"options", {{"id", "s"}, {"text", "S"}}}})["rid"];
  const std::uint32_t item = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "i"}, {"text", "I"}}}})["rid"];
  ok("append", {{"rid", menu}, {"items", {sub}}});
  ok("append", {{"rid", sub}, {"items", {item}}});

  // The calls run while the array is built, in order, each on the tree the previous ones left.
  // Every one is refused, so that tree never changes.
  const std::pair<std::string, std::string> cases[] = {
      {call("new", {{"kind", "Toolbar"}}), "err invalid args `kind` for command `new`: unknown item kind \"Toolbar\""},
      {call("new", {{"kind", "Check"}, {"options", {{"checked", "yes"}}}}),
       "err invalid args `options` for command `new`: field `checked`: invalid type: string \"yes\", expected a boolean"},
      {call("new", {{"kind", "MenuItem"}, {"options", {{"accelerator", "Ctrl+Nope"}}}}),
       "err invalid accelerator \"Ctrl+Nope\": unknown key \"Nope\""},
      {call("new", {{"kind", "Predefined"}, {"options", {{"item", "Print"}}}}),
       "err invalid args `options` for command `new`: field `item`: unknown predefined item \"Print\""},
      {call("new", {{"kind", "MenuItem"}, {"options", {{"items", json::array()}}}}),
       "err invalid args `options` for command `new`: field `items`: a MenuItem has no items"},
      {call("new", {{"kind", "Icon"}, {"options", {{"icon", item}}}}),
       "err resource id " + std::to_string(item) + " is not an image"},
      // Cycles: a submenu into itself, or into its own item's place.
      {call("append", {{"rid", sub}, {"items", {sub}}}), "err menu item \"s\" cannot go into \"s\": it would contain itself"},
      {call("append", {{"rid", menu}, {"items", {menu}}}),
       "err menu \"m\" cannot be an item of another menu: use a submenu"},
      {call("append", {{"rid", menu}, {"items", {item}}}),
       "err menu item \"i\" is already in a menu: remove it from there first"},
      {call("insert", {{"rid", menu}, {"items", json::array()}, {"position", 7}}),
       "err position 7 is past the end of menu \"m\" (1 items)"},
      {call("append", {{"rid", item}, {"items", json::array()}}), "err menu item \"i\" (MenuItem) has no items"},
      {call("set_checked", {{"rid", item}, {"checked", true}}), "err menu item \"i\" (MenuItem) has no checked state"},
      {call("text", {{"rid", menu}}), "err menu item \"m\" (Menu) has no text"},
      {call("set_icon", {{"rid", item}, {"icon", nullptr}}), "err menu item \"i\" (MenuItem) has no icon"},
      {call("set_accelerator", {{"rid", item}, {"accelerator", ""}}), "err invalid accelerator \"\": it is empty"},
      {call("set_as_app_menu", {{"rid", sub}}), "err only a menu can be a menu bar, not a submenu or item"},
      {call("popup", {{"rid", menu}, {"label", "nowhere"}}), "err there is no window labelled \"nowhere\""},
      {call("remove", {{"rid", menu}, {"item", item}}), "err menu item \"i\" is not in \"m\""},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(answer, expected);
  // Nothing of a refused call stays behind.
  EXPECT_EQ(ids(menu), (std::vector<std::string>{"s"}));
  EXPECT_EQ(ids(sub), (std::vector<std::string>{"i"}));
}

// Every menu and item is a handle: a tree that would take the window past its
// cap of 4096 is refused whole, and one that fits is made whole.
TEST_F(MenuGroup, ATreePastTheWindowsCapIsRefusedWhole) {
  // Builds a Menu with n MenuItems. With the Menu itself that is n+1 handles, so 4096 items ask
  // for 4097.
  const auto menu_of = [](int items) {
    json list = json::array();
    for (int i = 0; i < items; ++i) list.push_back({{"kind", "MenuItem"}, {"options", {{"text", "item"}}}});
    return json{{"kind", "Menu"}, {"options", {{"items", list}}}};
  };
  // The refusal comes before anything is made: the window still holds no handles.
  EXPECT_EQ(call("new", menu_of(4096)),
            "err this window holds 0 menu handles, and may hold at most 4096: 4097 more do not fit");
  EXPECT_EQ(app_->resources().count(main_.get()), 0u);
  // 4095 items plus the Menu make exactly 4096, which is the cap, and all of them are created.
  const json full = ok("new", menu_of(4095));
  EXPECT_EQ(app_->resources().count(main_.get()), 4096u);
  // At the cap, even one more handle is refused, and the message asks to close some rather than
  // giving a count.
  EXPECT_EQ(call("new", {{"kind", "MenuItem"}}),
            "err this window holds 4096 menu handles, and may hold at most 4096: close some first");
  // The message gives 20 as the number of handles the default menu needs.
  EXPECT_EQ(call("create_default", json::object()),
            "err this window holds 4096 menu handles, and may hold at most 4096: 20 more do not fit");
  // The cap is per window, so notebook_ still takes a new item.
  EXPECT_TRUE(ok("new", {{"kind", "MenuItem"}}, notebook_).is_object());
}

// A handle made in another window, or closed, is refused by every menu command, and a window's
// handles go when the window is forgotten.
TEST_F(MenuGroup, EveryCommandRefusesAClosedOrForeignHandle) {
  const std::uint32_t menu = ok("new", {{"kind", "Menu"}})["rid"];
  const std::uint32_t foreign = ok("new", {{"kind", "Submenu"}, {"options", {{"text", "N"}}}}, notebook_)["rid"];
  const std::uint32_t closed = ok("new", {{"kind", "MenuItem"}})["rid"];
  // The handle is closed through the resources group, not the menu group.
  EXPECT_EQ(call_group(*app_, "plugin:resources|close", json{{"rid", closed}}.dump(), main_), "ok null");

  const char* commands[] = {"append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                            "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                            "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
                            "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"};
  // Each command gets only a rid. Every one answers the handle error, so the handle is checked
  // before the other arguments.
  for (const std::uint32_t rid : {foreign, closed}) {
    for (const char* command : commands) {
      EXPECT_EQ(call(command, {{"rid", rid}}), "err resource id " + std::to_string(rid) + " is not open in this window")
          << command;
    }
  }
  // Another window's item cannot be put into a menu either.
  EXPECT_EQ(call("append", {{"rid", menu}, {"items", {foreign}}}),
            "err resource id " + std::to_string(foreign) + " is not open in this window");

  // A closed window's menus are released with it.
  EXPECT_EQ(app_->resources().count(notebook_.get()), 1u);
  // Forgetting the window releases its one menu handle, so the count drops from 1 to 0.
  app_->forget_window("notebook");
  EXPECT_EQ(app_->resources().count(notebook_.get()), 0u);
}

}  // namespace
}  // namespace quarn::shell
