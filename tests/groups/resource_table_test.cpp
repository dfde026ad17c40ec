// The handle table: typed handles owned per window, closed one by one or with
// their window, never reachable from another window, safe across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/resources/resource_table.h"
#include "tests/support/fake_window.h"

namespace quarn::shell {
namespace {

using quarn::testing::FakeWindow;

// Counts how many of its kind are alive, so a test sees when a release happened.
template <const char* Kind>
class Counted final : public Resource {
 public:
  static constexpr std::string_view kKind = Kind;
  explicit Counted(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~Counted() override { --alive_; }
  std::string_view kind() const override { return kKind; }

 private:
  std::atomic<int>& alive_;
};

constexpr char kFile[] = "file";
constexpr char kMenu[] = "menu";
constexpr char kImage[] = "image";
constexpr char kTray[] = "tray";
constexpr char kUpdate[] = "update";
using File = Counted<kFile>;
using Menu = Counted<kMenu>;

TEST(ResourceTable, HandlesAreTypedOwnedPerWindowAndClosedOnce) {
  ResourceTable table;
  FakeWindow main("main"), notebook("notebook");
  table.open_owner(&main);
  table.open_owner(&notebook);
  std::atomic<int> alive = 0;

  const auto file = table.add(&main, std::make_shared<File>(alive));
  const auto menu = table.add(&main, std::make_shared<Menu>(alive));
  ASSERT_TRUE(file.ok() && menu.ok());
  EXPECT_NE(*file, 0u);
  EXPECT_NE(*file, *menu);
  EXPECT_TRUE(table.get<File>(&main, *file).ok());
  EXPECT_EQ(table.get<Menu>(&main, *file).error(), "resource id " + std::to_string(*file) + " is not a menu");

  // Another window's handle is unknown to a window, for use and for close.
  const std::string not_open = "resource id " + std::to_string(*file) + " is not open in this window";
  EXPECT_EQ(table.get<File>(&notebook, *file).error(), not_open);
  EXPECT_EQ(table.close(&notebook, *file).error(), not_open);
  EXPECT_EQ(alive, 2);

  ASSERT_TRUE(table.close(&main, *file).ok());
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(table.close(&main, *file).error(), not_open);
  EXPECT_EQ(table.get<File>(&main, *file).error(), not_open);
  EXPECT_EQ(table.close(&main, 0).error(), "resource id 0 is not open in this window");

  // A new handle never takes a released number.
  const auto again = table.add(&main, std::make_shared<File>(alive));
  ASSERT_TRUE(again.ok());
  EXPECT_NE(*again, *file);
}

TEST(ResourceTable, AClosingWindowReleasesAllItsHandlesAndTakesNoNewOnes) {
  ResourceTable table;
  FakeWindow main("main"), notebook("notebook");
  table.open_owner(&main);
  table.open_owner(&notebook);
  std::atomic<int> alive = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.add(&notebook, std::make_shared<File>(alive)).ok());
  const auto kept = table.add(&main, std::make_shared<File>(alive));
  ASSERT_TRUE(kept.ok());

  // A holder that still uses a handle keeps the thing alive until it lets go.
  auto in_use = table.get<File>(&notebook, 1);
  ASSERT_TRUE(in_use.ok());
  table.release_owner(&notebook);
  EXPECT_EQ(table.count(&notebook), 0u);
  EXPECT_EQ(alive, 2);
  in_use = error("let go");
  EXPECT_EQ(alive, 1);

  // A command that finishes after its window closed has its handle dropped at once.
  const auto late = table.add(&notebook, std::make_shared<File>(alive));
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "the window that asked for this resource is closed");
  EXPECT_EQ(alive, 1);
  EXPECT_FALSE(table.add(nullptr, std::make_shared<File>(alive)).ok());
  EXPECT_TRUE(table.get<File>(&main, *kept).ok());
}

// Fills `main` with handles of `Kind` to its cap and checks what the table
// answers past it; `cap` is the number the README states.
template <const char* Kind>
void expect_cap(std::size_t cap) {
  SCOPED_TRACE(Kind);
  using Handle = Counted<Kind>;
  ResourceTable table;
  FakeWindow main("main"), notebook("notebook");
  table.open_owner(&main);
  table.open_owner(&notebook);
  std::atomic<int> alive = 0;
  std::vector<ResourceId> ids;
  for (std::size_t i = 0; i < cap; ++i) {
    auto id = table.add(&main, std::make_shared<Handle>(alive));
    ASSERT_TRUE(id.ok()) << i << ": " << id.error();
    ids.push_back(*id);
  }
  const std::string full = "this window holds " + std::to_string(cap) + " " + Kind +
                           " handles, and may hold at most " + std::to_string(cap) + ": close some first";
  EXPECT_EQ(table.check_room(&main, Kind).error(), full);
  EXPECT_EQ(table.add(&main, std::make_shared<Handle>(alive)).error(), full);
  EXPECT_EQ(alive, static_cast<int>(cap));  // the refused one was dropped
  // Other kinds and other windows have their own room.
  using Other = std::conditional_t<Kind == kMenu, File, Menu>;
  EXPECT_TRUE(table.add(&main, std::make_shared<Other>(alive)).ok());
  EXPECT_TRUE(table.add(&notebook, std::make_shared<Handle>(alive)).ok());

  // A closed handle makes room for one; a batch that does not fit adds none.
  ASSERT_TRUE(table.close(&main, ids.back()).ok());
  std::vector<std::shared_ptr<Resource>> two = {std::make_shared<Handle>(alive), std::make_shared<Handle>(alive)};
  EXPECT_FALSE(table.add_all(&main, two).ok());
  two.clear();
  EXPECT_EQ(table.count(&main), cap);  // cap - 1 of the kind, one of the other
  EXPECT_TRUE(table.add(&main, std::make_shared<Handle>(alive)).ok());
  // A window that closes gives all its room back.
  table.release_owner(&main);
  table.open_owner(&main);
  EXPECT_TRUE(table.check_room(&main, Kind, cap).ok());
}

TEST(ResourceTable, AWindowHoldsAtMostItsCapOfEachKind) {
  expect_cap<kFile>(256);
  expect_cap<kImage>(1024);
  expect_cap<kMenu>(4096);
  expect_cap<kTray>(16);
  expect_cap<kUpdate>(4);
}

TEST(ResourceTable, WorkersAddAndCloseWhileTheWindowCloses) {
  ResourceTable table;
  FakeWindow window("main");
  table.open_owner(&window);
  std::atomic<int> alive = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) {
        const auto id = table.add(&window, std::make_shared<File>(alive));
        if (id.ok() && i % 2 == 0) (void)table.close(&window, *id);
      }
    });
  }
  std::this_thread::yield();
  table.release_owner(&window);
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(table.count(&window), 0u);
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace quarn::shell
