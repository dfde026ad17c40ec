// How commands run: worker tasks answer on the main thread in the order they
// finish, never holding up in-call commands or the event loop, and every call is
// answered exactly once, also when its reply is dropped.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "host/src/main/dispatch_command.h"
#include "shell/ipc/main_thread_sink.h"

namespace quarn::host {
namespace {

using shell::CommandCall;
using shell::MainThreadSink;

struct Delivered {
  std::string name;
  bool ok;
  std::string payload;
  std::thread::id thread;
};

class DispatchConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's thread plays the main thread: it owns the default context.
    ASSERT_TRUE(g_main_context_acquire(g_main_context_default()));
    main_thread_ = std::this_thread::get_id();
  }
  void TearDown() override {
    testing::clear_test_commands();
    g_main_context_release(g_main_context_default());
  }

  // Dispatches `name` with `{}`; the answer is recorded on arrival.
  void call(const std::string& name) {
    rapidjson::Document args;
    args.SetObject();
    auto sink = std::make_shared<MainThreadSink>([this, name](shell::Answer answer) {
      delivered_.push_back({name, answer.ok(), std::move(answer.payload), std::this_thread::get_id()});
    });
    CommandCall c{name, std::move(args), nullptr, shell::Reply(std::move(sink))};
    ASSERT_TRUE(dispatch_command(c)) << name;
  }

  bool spin_until(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }

  std::thread::id main_thread_;
  std::vector<Delivered> delivered_;
};

TEST_F(DispatchConcurrency, WorkerAnswersArriveInFinishOrderWithoutHoldingUpTheLoop) {
  std::promise<void> release_slow;
  std::shared_future<void> slow_may_finish = release_slow.get_future().share();
  testing::add_test_command("test_slow", testing::Runs::on_worker, [slow_may_finish](CommandCall&) {
    slow_may_finish.wait();
    return Result<std::string>(std::string("\"slow\""));
  });
  testing::add_test_command("test_fast", testing::Runs::on_worker,
                            [](CommandCall&) { return Result<std::string>(std::string("\"fast\"")); });
  testing::add_test_command("test_in_call", testing::Runs::in_call,
                            [](CommandCall&) { return Result<std::string>(std::string("\"now\"")); });

  call("test_slow");
  call("test_fast");
  // In the call: answered before dispatch returns, on this thread.
  call("test_in_call");
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_EQ(delivered_[0].name, "test_in_call");

  // The loop keeps turning while the slow task holds its worker.
  int ticks = 0;
  const guint timer = g_timeout_add(
      1, [](gpointer n) -> gboolean { ++*static_cast<int*>(n); return G_SOURCE_CONTINUE; }, &ticks);
  ASSERT_TRUE(spin_until([&] { return delivered_.size() == 2 && ticks >= 5; }));
  EXPECT_EQ(delivered_[1].name, "test_fast");

  release_slow.set_value();
  ASSERT_TRUE(spin_until([&] { return delivered_.size() == 3; }));
  g_source_remove(timer);
  EXPECT_EQ(delivered_[2].name, "test_slow");
  EXPECT_EQ(delivered_[2].payload, "\"slow\"");
  for (const auto& d : delivered_) EXPECT_EQ(d.thread, main_thread_) << d.name << " answered off the main thread";
}

TEST_F(DispatchConcurrency, EveryCallIsAnsweredExactlyOnce) {
  testing::add_test_command("test_drop_reply", testing::Runs::on_worker, [](CommandCall& c) {
    shell::Reply dropped = std::move(c.reply);  // the body loses its reply
    return Result<std::string>(std::string("\"never seen\""));
  });
  testing::add_test_command("test_throws", testing::Runs::on_worker,
                            [](CommandCall&) -> Result<std::string> { throw std::runtime_error("boom"); });
  testing::add_test_command("test_answers", testing::Runs::on_worker,
                            [](CommandCall&) { return Result<std::string>(std::string("null")); });

  constexpr int kEach = 100;
  for (int i = 0; i < kEach; ++i) {
    call("test_drop_reply");
    call("test_throws");
    call("test_answers");
  }
  ASSERT_TRUE(spin_until([&] { return delivered_.size() == 3 * kEach; }));
  // Nothing more trickles in afterwards.
  spin_until([] { return false; }, std::chrono::seconds(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(delivered_.size(), 3u * kEach);
  for (const auto& d : delivered_) {
    if (d.name == "test_answers") {
      EXPECT_TRUE(d.ok);
    } else {
      EXPECT_FALSE(d.ok) << d.name;
      EXPECT_EQ(d.payload, shell::kUnansweredText) << d.name;
    }
  }
}

}  // namespace
}  // namespace quarn::host
