// The menu model: accelerators as pages write them, building and changing a
// tree of items, and the shapes a menu may not take.
#include <gtest/gtest.h>

#include "shell/groups/menu/menu_node.h"

namespace quarn::shell::menu {
namespace {

// Modifier aliases fold together: CmdOrCtrl, ctrl and Control become control, Option becomes alt,
// and Command and Super become super. Keys are normalized: letters to lower case, Space to space,
// Enter to Return, "+" and Plus to plus, "[" to bracketleft, PageDown to Page_Down.
TEST(Accelerator, ParsesWhatPagesWrite) {
  struct Case {
    const char* text;
    unsigned modifiers;
    const char* key;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+S", Accelerator::control | Accelerator::shift, "s"},
      {"ctrl+q", Accelerator::control, "q"},
      {"Alt+F4", Accelerator::alt, "F4"},
      {"F11", 0, "F11"},
      {"Super+Space", Accelerator::super, "space"},
      {"Ctrl++", Accelerator::control, "plus"},
      {"Ctrl+Plus", Accelerator::control, "plus"},
      {"Option+Command+Enter", Accelerator::alt | Accelerator::super, "Return"},
      {"Shift+PageDown", Accelerator::shift, "Page_Down"},
      {"Control+7", Accelerator::control, "7"},
      {"Ctrl+[", Accelerator::control, "bracketleft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // On failure, the parse error is printed next to the case's text.
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->modifiers, c.modifiers);
    EXPECT_EQ(parsed->key, c.key);
  }
}

// Each refused text answers its own message. "Ctrl+Shift" takes its last part as the key, so Shift
// is an unknown key. "Ctrl++A" splits into an empty modifier between the two plus signs.
TEST(Accelerator, RefusesWhatIsNoAccelerator) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid accelerator \"\": it is empty"},
      {"Ctrl+", "invalid accelerator \"Ctrl+\": no key after the modifiers"},
      {"Ctrl+Shift", "invalid accelerator \"Ctrl+Shift\": unknown key \"Shift\""},
      {"Hyper+A", "invalid accelerator \"Hyper+A\": unknown modifier \"Hyper\""},
      {"Ctrl+F25", "invalid accelerator \"Ctrl+F25\": unknown key \"F25\""},
      {"Ctrl+AB", "invalid accelerator \"Ctrl+AB\": unknown key \"AB\""},
      {"Ctrl++A", "invalid accelerator \"Ctrl++A\": unknown modifier \"\""},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), message);
  }
}

// Makes a node whose id and text are both id, of kind normal unless another kind is given.
std::shared_ptr<Node> item(const char* id, Kind kind = Kind::normal) {
  NodeOptions options;
  options.id = id;
  options.text = id;
  return Node::create(kind, std::move(options));
}

std::vector<std::string> ids(const Node& menu) {
  std::vector<std::string> out;
  for (const auto& child : menu.children()) out.push_back(child->id());
  return out;
}

// Records each Change it is told of, in order, so a test can compare the sequence of
// notifications.
struct Recorder final : NodeObserver {
  std::vector<Change> seen;
  void node_changed(Node&, Change change) override { seen.push_back(change); }
};

// Inserts, finds, checks and removes items in a small tree, and checks that only watched nodes
// report their changes.
TEST(MenuNode, BuildsAndChangesATreeAndTellsItsObservers) {
  auto bar = item("bar", Kind::menu);
  auto file = item("file", Kind::submenu);
  auto open = item("open");
  auto wrap = item("wrap", Kind::check);
  ASSERT_TRUE(bar->insert(0, {file}));
  ASSERT_TRUE(file->insert(0, {open, wrap}));
  Recorder recorder;
  file->watch(&recorder);
  wrap->watch(&recorder);

  NodeOptions quit_options;
  quit_options.predefined = Predefined::quit;
  // The Quit kind supplies both the text and Ctrl+Q. No id is given, so the test compares against
  // quit->id().
  auto quit = Node::create(Kind::predefined, quit_options);
  EXPECT_EQ(quit->text(), "Quit");
  EXPECT_EQ(quit->accelerator(), parse_accelerator("Ctrl+Q").value());
  ASSERT_TRUE(file->insert(1, {quit}));
  EXPECT_EQ(ids(*file), (std::vector<std::string>{"open", quit->id(), "wrap"}));
  EXPECT_EQ(bar->find("wrap"), wrap);
  EXPECT_EQ(bar->find("nothing"), nullptr);

  ASSERT_TRUE(wrap->set_checked(true));
  // The second set_checked(true) still succeeds, but it changes nothing and adds no Change.
  ASSERT_TRUE(wrap->set_checked(true));  // no change, no news
  ASSERT_TRUE(file->remove(*open));
  auto removed = file->remove_at(0);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, quit);
  // Position 5 is past the end: remove_at succeeds with a null node rather than an error.
  EXPECT_EQ(*file->remove_at(5), nullptr);
  EXPECT_EQ(ids(*file), (std::vector<std::string>{"wrap"}));
  // A removed item may go elsewhere.
  ASSERT_TRUE(bar->insert(1, {open}));
  using C = NodeObserver::Change;
  // Only file and wrap are watched. The record is: inserting quit (children), the first
  // set_checked (checked), removing open (children), and remove_at (children). The insert into bar
  // is not watched, so it adds nothing.
  EXPECT_EQ(recorder.seen, (std::vector<C>{C::children, C::checked, C::children, C::children}));
  // recorder is declared after the nodes, so it is destroyed before them, and it is unwatched
  // first.
  file->unwatch(&recorder);
  wrap->unwatch(&recorder);
}

TEST(MenuNode, RefusesShapesAMenuCannotTake) {
  auto bar = item("bar", Kind::menu);
  auto edit = item("edit", Kind::submenu);
  auto inner = item("inner", Kind::submenu);
  auto copy = item("copy");
  ASSERT_TRUE(bar->insert(0, {edit}));
  ASSERT_TRUE(edit->insert(0, {inner}));

  // The statuses are computed in order and each is refused, so bar and edit keep their one child
  // apiece. Passing copy twice in one insert counts as putting it in a menu twice.
  const std::pair<Status, const char*> cases[] = {
      {edit->insert(0, {edit}), "menu item \"edit\" cannot go into \"edit\": it would contain itself"},
      {inner->insert(0, {edit}), "menu item \"edit\" cannot go into \"inner\": it would contain itself"},
      {edit->insert(0, {item("other", Kind::menu)}), "menu \"other\" cannot be an item of another menu: use a submenu"},
      {bar->insert(0, {inner}), "menu item \"inner\" is already in a menu: remove it from there first"},
      {bar->insert(0, {copy, copy}), "menu item \"copy\" is already in a menu: remove it from there first"},
      {bar->insert(3, {copy}), "position 3 is past the end of menu \"bar\" (1 items)"},
      {copy->insert(0, {item("x")}), "menu item \"copy\" (MenuItem) has no items"},
      {copy->set_checked(true), "menu item \"copy\" (MenuItem) has no checked state"},
      {bar->set_text("x"), "menu item \"bar\" (Menu) has no text"},
      {copy->set_icon(std::nullopt), "menu item \"copy\" (MenuItem) has no icon"},
      {bar->remove(*copy), "menu item \"copy\" is not in \"bar\""},
  };
  for (const auto& [status, message] : cases) {
    ASSERT_FALSE(status) << message;
    EXPECT_EQ(status.error(), message);
  }
  EXPECT_EQ(ids(*bar), (std::vector<std::string>{"edit"}));
  EXPECT_EQ(ids(*edit), (std::vector<std::string>{"inner"}));
}

TEST(MenuNode, NestsAtMostTheLimit) {
  // Built from the top down and from the bottom up: both stop at the limit.
  auto top = item("top", Kind::menu);
  auto deepest = top;
  // Each pass adds one submenu below the current deepest. After the loop, inserting last still
  // succeeds, but a leaf put into last is refused.
  for (std::size_t level = 1; level < kMaxDepth; ++level) {
    auto next = item("sub", Kind::submenu);
    ASSERT_TRUE(deepest->insert(0, {next})) << level;
    deepest = next;
  }
  auto last = item("last", Kind::submenu);
  ASSERT_TRUE(deepest->insert(0, {last}));  // at the limit
  EXPECT_FALSE(last->insert(0, {item("leaf")}));

  auto chain = item("chain", Kind::submenu);
  // Built bottom up, each holder wraps the chain so far. The detached chain grows freely, and the
  // depth is refused only when it goes under root. The message names the outermost holder and
  // gives 32 levels.
  for (std::size_t level = 1; level <= kMaxDepth; ++level) {
    auto holder = item("holder", Kind::submenu);
    ASSERT_TRUE(holder->insert(0, {chain}));
    chain = holder;
  }
  auto root = item("root", Kind::menu);
  auto status = root->insert(0, {chain});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "menu item \"holder\" cannot go into \"root\": menus nest at most 32 levels deep");
}

}  // namespace
}  // namespace quarn::shell::menu
