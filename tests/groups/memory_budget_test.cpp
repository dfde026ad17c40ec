// The memory budget for pages' data: charges that grow, shrink, split and go
// back, refusals that say what did not fit, a limit no number of threads can
// pass together, the budget derived from the machine's memory, and large
// answers counted from the moment they are sent until the page has them.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "shell/ipc/main_thread_sink.h"
#include "shell/resources/memory_budget.h"

namespace quarn::shell {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;

TEST(MemoryBudget, ChargesGrowShrinkSplitAndGoBack) {
  MemoryBudget budget(10 * kMiB);
  {
    auto first = budget.charge(4 * kMiB, "the first");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(budget.in_use(), 4 * kMiB);
    ASSERT_TRUE(first->grow_to(6 * kMiB, "the first, grown").ok());
    // A refused growth keeps what the charge had.
    EXPECT_EQ(first->grow_to(11 * kMiB, "a text of 11 MiB").error(),
              "not enough memory for a text of 11 MiB: it needs 5 MiB, and 4 MiB of the 10 MiB the host keeps "
              "for pages' data are free");
    EXPECT_EQ(budget.in_use(), 6 * kMiB);
    EXPECT_EQ(budget.charge(5 * kMiB, "an image of 1200x1100 pixels").error(),
              "not enough memory for an image of 1200x1100 pixels: it needs 5 MiB, and 4 MiB of the 10 MiB the "
              "host keeps for pages' data are free");

    MemoryCharge part = first->split(2 * kMiB);
    EXPECT_EQ(part.bytes(), 2 * kMiB);
    EXPECT_EQ(first->bytes(), 4 * kMiB);
    first->shrink_to(1 * kMiB);
    EXPECT_EQ(budget.in_use(), 3 * kMiB);
    MemoryCharge moved = std::move(part);
    EXPECT_EQ(part.bytes(), 0u);
    EXPECT_EQ(budget.in_use(), 3 * kMiB);
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(MemoryBudget, ThreadsChargingTogetherNeverPassTheLimit) {
  MemoryBudget budget(100);
  std::atomic<int> granted = 0;
  std::atomic<bool> over = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        auto charge = budget.charge(7, "a little");
        if (!charge.ok()) continue;
        ++granted;
        if (budget.in_use() > 100) over = true;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(over);
  EXPECT_GT(granted, 0);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(MemoryBudget, IsAQuarterOfTheMachinesMemoryWithinAFloorAndACeiling) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 256 * kMiB},                   // unknown
      {512 * kMiB, 256 * kMiB},          // small machine: the floor
      {4096 * kMiB, 1024 * kMiB},        // a quarter
      {24 * 1024 * kMiB, 2048 * kMiB},   // large machine: the ceiling
  };
  for (const auto& [usable, budget] : cases) EXPECT_EQ(page_memory_budget_for(usable), budget) << usable;
  EXPECT_EQ(memory_size_text(100), "100 bytes");
  EXPECT_EQ(memory_size_text(1536), "2 KiB");
  EXPECT_EQ(memory_size_text(2048 * kMiB), "2048 MiB");
}

// Runs what the sinks posted to the main loop.
void run_posted() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// An answer is counted with the copies the way to the page makes: three times
// its size as JSON, twice for bytes shared with their owner.
TEST(MemoryBudget, LargeAnswersCountUntilThePageHasThemAndOnePastTheBudgetIsRefused) {
  MemoryBudget& budget = page_memory_budget();
  budget.set_limit(2 * kMiB);
  std::vector<Answer> held;  // answers a page has not taken yet
  auto send = [&](Answer answer) {
    auto sink = std::make_shared<MainThreadSink>([&](Answer delivered) { held.push_back(std::move(delivered)); });
    sink->deliver(std::move(answer));
    run_posted();
  };
  const std::string large = "\"" + std::string(600 * 1024, 'x') + "\"";
  send(Answer(Answer::Kind::json, large));
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].kind, Answer::Kind::json);
  EXPECT_EQ(budget.in_use(), 3 * large.size());

  // Small answers are not counted; a second large one does not fit.
  send(Answer(Answer::Kind::json, "\"small\""));
  send(Answer(Answer::Kind::json, large));
  ASSERT_EQ(held.size(), 3u);
  EXPECT_EQ(held[1].payload, "\"small\"");
  EXPECT_EQ(held[2].kind, Answer::Kind::error);
  EXPECT_EQ(held[2].payload,
            "not enough memory for an answer of 601 KiB: it needs 1.8 MiB, and 248 KiB of the 2 MiB the host keeps "
            "for pages' data are free");
  EXPECT_EQ(budget.in_use(), 3 * large.size());

  held.clear();
  EXPECT_EQ(budget.in_use(), 0u);
  auto pixels = std::make_shared<std::vector<std::uint8_t>>(600 * 1024);
  send(Answer(*pixels, pixels));
  ASSERT_EQ(held.at(0).kind, Answer::Kind::bytes);
  EXPECT_EQ(budget.in_use(), 2 * pixels->size());
  held.clear();
  EXPECT_EQ(budget.in_use(), 0u);
}

}  // namespace
}  // namespace quarn::shell
