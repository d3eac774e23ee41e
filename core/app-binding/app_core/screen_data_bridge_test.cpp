// The screen-data bridge over a real runtime with a manual clock: the test
// thread plays the UI thread and runs (or drops) the posted jobs.

#include "core/app-binding/app_core/screen_data_bridge.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "core/app-binding/app_core/test_support.h"
#include "core/app-binding/testing/binding_fakes.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::app_core {
namespace {

using namespace std::chrono_literals;

// Keeps the posted slots for the test to run or drop.
class HeldJobs final : public app_binding::DrawingThreadPort {
 public:
  void post(std::shared_ptr<app_binding::UiThreadJobSlot> slot) override {
    {
      std::lock_guard lock(mutex_);
      slots_.push_back(std::move(slot));
    }
    posted_.notify_all();
  }
  std::shared_ptr<app_binding::UiThreadJobSlot> next() {
    std::unique_lock lock(mutex_);
    if (!posted_.wait_for(lock, 10s, [&] { return !slots_.empty(); })) return nullptr;
    auto slot = std::move(slots_.front());
    slots_.pop_front();
    return slot;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::shared_ptr<app_binding::UiThreadJobSlot>> slots_;
};

struct Bridge {
  runtime::testing::TestRuntime rt;
  std::shared_ptr<HeldJobs> jobs = std::make_shared<HeldJobs>();
  std::shared_ptr<app_binding::testing::FakeKernel> kernel = std::make_shared<app_binding::testing::FakeKernel>();
  std::shared_ptr<app_binding::KernelLink> link =
      std::make_shared<app_binding::KernelLink>(std::weak_ptr<app_binding::KernelPort>(kernel));
  std::shared_ptr<app_binding::ScreenDataWaits<bool>> changes = std::make_shared<app_binding::ScreenDataWaits<bool>>();
  std::shared_ptr<testing::CapturedLog> log = std::make_shared<testing::CapturedLog>();
  std::shared_ptr<ScreenDataBridge> bridge =
      std::make_shared<ScreenDataBridge>(jobs, link, changes, rt.clock, log);

  // Starts a change wait; answers its task.
  runtime::TaskHandle start(std::vector<std::string> kinds) {
    return rt.handle().spawn(bridge->keys_changed_here(std::move(kinds)));
  }
  static void finish(const runtime::TaskHandle& task) {
    const auto end = task.join_blocking(10s);
    ASSERT_TRUE(end.has_value()) << end.error().message;
    EXPECT_EQ(*end, runtime::TaskEnd::completed);
  }
};

// The end of a change wait follows what the UI thread found: no program, a
// program that did not take the change, or one that took it.
TEST(ScreenDataBridge, TheChangeWaitEndsAsTheProgramTookIt) {
  struct Case {
    bool kernel_gone;
    bool closed;
    bool takes;
    std::vector<std::string> kinds;
    std::string line;
  };
  const std::vector<Case> cases = {
      {true, false, false, {"chats"}, "screen_data change kinds=chats end=not_taken"},
      {false, true, true, {"chats", "profile"}, "screen_data change kinds=chats,profile end=not_taken"},
      {false, false, false, {"a", "b", "c"}, "screen_data change kinds=a,b,c end=not_taken"},
      {false, false, true, {"profile", "chats"}, "screen_data change kinds=profile,chats end=committed"},
      {false, false, true, {}, "screen_data change kinds= end=committed"},
  };
  for (const Case& c : cases) {
    Bridge b;
    b.kernel->closed = c.closed;
    b.kernel->takes_changes = c.takes;
    if (c.kernel_gone) b.kernel.reset();
    auto task = b.start(c.kinds);
    auto slot = b.jobs->next();
    ASSERT_NE(slot, nullptr);
    slot->run();
    Bridge::finish(task);
    EXPECT_EQ(b.log->lines(), std::vector<std::string>{c.line});
    if (!c.kernel_gone && !c.closed) {
      ASSERT_EQ(b.kernel->changed_kinds.size(), 1u);
      EXPECT_EQ(b.kernel->changed_kinds[0], c.kinds) << "the kinds reach the program in their order";
    }
  }
}

// A UI thread that never runs the job: the wait ends when 5 s of the core's
// clock have passed, the waiter leaves the table, and the job run late
// tells the program nothing.
TEST(ScreenDataBridge, AnUnansweredChangeEndsAtTheLimit) {
  Bridge b;
  b.kernel->takes_changes = true;
  auto task = b.start({"chats"});
  auto slot = b.jobs->next();
  ASSERT_NE(slot, nullptr);
  b.rt.clock->advance(4999ms);
  EXPECT_FALSE(task.is_finished()) << "still waiting before the limit";
  b.rt.clock->advance(1ms);
  Bridge::finish(task);
  EXPECT_EQ(b.log->lines(), std::vector<std::string>{"screen_data change kinds=chats end=limit_passed"});
  slot->run();
  EXPECT_TRUE(b.kernel->changed_kinds.empty());
}

// A job dropped unrun (the core stopped first) ends the wait at once.
TEST(ScreenDataBridge, ADroppedJobIsNotTaken) {
  Bridge b;
  auto task = b.start({"chats"});
  b.jobs->next().reset();
  Bridge::finish(task);
  EXPECT_EQ(b.log->lines(), std::vector<std::string>{"screen_data change kinds=chats end=not_taken"});
}

// Pushed changes and full refreshes reach the running program without a
// wait or a log line; with no program they are dropped.
TEST(ScreenDataBridge, PushedChangesAndRefreshesReachTheProgram) {
  Bridge b;
  b.bridge->keys_changed_by_push({"chats", "handoffs"}, {});
  b.bridge->all_changed();
  b.jobs->next()->run();
  b.jobs->next()->run();
  ASSERT_EQ(b.kernel->changed_kinds.size(), 1u);
  EXPECT_EQ(b.kernel->changed_kinds[0], (std::vector<std::string>{"chats", "handoffs"}));
  EXPECT_EQ(b.kernel->refreshes, 1);
  b.link->close();
  b.bridge->all_changed();
  b.jobs->next()->run();
  EXPECT_EQ(b.kernel->refreshes, 1);
  EXPECT_TRUE(b.log->lines().empty());
}

}  // namespace
}  // namespace tavrin::app_core
