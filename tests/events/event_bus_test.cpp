// Who hears an event: page listeners by window, web view or named target,
// native listeners; gone pages dropped; emits from other threads delivered on
// the main thread.
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>

#include "shell/events/event_bus.h"
#include "shell/ipc/page_link.h"

namespace quarn::shell {
namespace {

// A document in a window; records what it was handed.
class FakePage final : public PageLink {
 public:
  // The one label serves as both window and web view label, so a target naming it matches either
  // way.
  explicit FakePage(std::string label) : label_(std::move(label)) {}
  void deliver(std::uint64_t callback_id, std::string json) override {
    got.push_back(std::to_string(callback_id) + " " + json);
  }
  // Tests clear alive_ to stand for a page that has closed or navigated away.
  bool alive() const override { return alive_; }
  const std::string& window_label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }

  std::vector<std::string> got;
  bool alive_ = true;

 private:
  std::string label_;
};

class Bus : public ::testing::Test {
 protected:
  // Acquiring the default GLib main context makes this thread its owner; the cross-thread test
  // drains that context here.
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(g_main_context_default())); }
  void TearDown() override { g_main_context_release(g_main_context_default()); }

  EventBus bus;
  // Held by shared_ptr so that use_count can show whether the bus has let a page go.
  std::shared_ptr<FakePage> main = std::make_shared<FakePage>("main");
  std::shared_ptr<FakePage> notebook = std::make_shared<FakePage>("notebook");
  std::vector<std::string> native;
};

TEST_F(Bus, EmitReachesEveryListenerAndEmitToOnlyItsTarget) {
  // The last argument is the page's callback id; it prefixes each delivery and reappears as "id"
  // in the JSON.
  bus.listen_page(main, "e", std::nullopt, 1);
  bus.listen_page(notebook, "e", std::nullopt, 2);
  bus.listen_page(main, "e", "notebook", 3);  // main listens on the notebook window
  bus.listen_page(notebook, "other", std::nullopt, 4);
  bus.listen("e", std::nullopt,
             [&](std::string_view, std::string_view p) { native.push_back("any " + std::string(p)); });
  bus.listen("e", "main", [&](std::string_view, std::string_view p) { native.push_back("main " + std::string(p)); });

  // For example, emit_to("notebook") reaches main's listener 3, which targets notebook, notebook's
  // untargeted 2 and native "any", but not native "main".
  const struct {
    const char* target;  // null: emit
    std::vector<std::string> main, notebook, native;
  } cases[] = {
      {nullptr, {"1 {\"event\":\"e\",\"id\":1,\"payload\":[0]}", "3 {\"event\":\"e\",\"id\":3,\"payload\":[0]}"},
       {"2 {\"event\":\"e\",\"id\":2,\"payload\":[0]}"}, {"any [0]", "main [0]"}},
      {"notebook", {"3 {\"event\":\"e\",\"id\":3,\"payload\":[0]}"}, {"2 {\"event\":\"e\",\"id\":2,\"payload\":[0]}"},
       {"any [0]"}},
      {"main", {"1 {\"event\":\"e\",\"id\":1,\"payload\":[0]}"}, {}, {"any [0]", "main [0]"}},
      {"nobody", {}, {}, {"any [0]"}},
  };
  // Listeners stay registered across cases; only the records are cleared, so each case sees just
  // its own deliveries.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target ? c.target : "emit");
    main->got.clear();
    notebook->got.clear();
    native.clear();
    if (c.target) {
      bus.emit_to(c.target, "e", "[0]");
    } else {
      bus.emit("e", "[0]");
    }
    EXPECT_EQ(main->got, c.main);
    EXPECT_EQ(notebook->got, c.notebook);
    EXPECT_EQ(native, c.native);
  }
  // page_listens goes by the label listened on: main's listener 3 makes "notebook" count.
  EXPECT_TRUE(bus.page_listens("notebook", "e"));
  EXPECT_TRUE(bus.page_listens("notebook", "other"));
  EXPECT_FALSE(bus.page_listens("main", "other"));
  EXPECT_FALSE(bus.page_listens("nobody", "e"));
}

TEST_F(Bus, GoneAndRemovedListenersAreNeverCalled) {
  bus.listen_page(main, "e", std::nullopt, 1);
  bus.listen_page(notebook, "e", std::nullopt, 2);
  const auto id = bus.listen("e", std::nullopt, [&](std::string_view, std::string_view) { native.push_back("n"); });
  notebook->alive_ = false;  // its window closed, or it navigated away
  // Removal succeeds once; the same listener removed again reports false.
  EXPECT_TRUE(bus.unlisten_page(*main, "e", 1));
  EXPECT_FALSE(bus.unlisten_page(*main, "e", 1));
  bus.unlisten(id);
  bus.emit("e", "null");
  EXPECT_TRUE(main->got.empty());
  EXPECT_TRUE(notebook->got.empty());
  EXPECT_TRUE(native.empty());
  EXPECT_FALSE(bus.page_listens("notebook", "e"));
  // The gone page is let go of, not only skipped.
  EXPECT_EQ(notebook.use_count(), 1);
}

TEST_F(Bus, EmitsFromOtherThreadsArriveOnTheMainThreadInOrder) {
  bus.listen_page(main, "e", std::nullopt, 1);
  // Joining first means all 50 emits are queued before any delivery can run.
  std::thread([&] {
    for (int i = 0; i < 50; ++i) bus.emit("e", std::to_string(i));
  }).join();
  EXPECT_TRUE(main->got.empty());  // nothing runs off the main thread
  // Non-blocking iterations of the default context, repeated until none dispatches anything.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(main->got.size(), 50u);
  // Order holds: payload i arrives in position i.
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(main->got[static_cast<std::size_t>(i)],
              "1 {\"event\":\"e\",\"id\":1,\"payload\":" + std::to_string(i) + "}");
}

TEST(EventName, LettersDigitsAndFourMarks) {
  for (const char* name : {"skill:share-updated", "help-video:load", "a/b_c", "x"})
    EXPECT_TRUE(is_event_name(name)) << name;
  // Empty, a space, a dot, non-ASCII and a 257-character name are all refused.
  for (const std::string& name : {std::string(), std::string("a b"), std::string("a.b"), std::string("é"),
                                 std::string(257, 'a')})
    EXPECT_FALSE(is_event_name(name)) << name;
}

}  // namespace
}  // namespace quarn::shell
