#include "core/interpreter/src/runtime/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "core/base/thread_name.h"

namespace tavrin::interpreter::runtime {
namespace {

using namespace std::chrono_literals;

class HandClock final : public MonotonicClock {
 public:
  time_point now() const override { return time_point(std::chrono::nanoseconds(now_.load())); }
  void advance(std::chrono::nanoseconds by) { now_ += by.count(); }

 private:
  std::atomic<std::int64_t> now_{1'000'000'000};
};

// Collects fired callbacks; the test runs them on its own thread, as the
// drawing thread would.
class QueueSink final : public TimerSink {
 public:
  void fire(TimerCallback callback) override {
    {
      std::lock_guard lock(mutex_);
      fired_.push_back(std::move(callback));
      threads_.push_back(base::current_thread_name());
    }
    ready_.notify_all();
  }
  // Waits (bounded by real time) until `count` callbacks arrived, then runs them.
  bool run(std::size_t count) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, 20s, [&] { return fired_.size() >= count; })) return false;
    auto taken = std::move(fired_);
    fired_.clear();
    lock.unlock();
    for (auto& callback : taken) callback();
    return true;
  }
  std::size_t waiting() {
    std::lock_guard lock(mutex_);
    return fired_.size();
  }
  std::vector<std::string> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<TimerCallback> fired_;
  std::vector<std::string> threads_;
};

struct Service {
  std::shared_ptr<HandClock> clock = std::make_shared<HandClock>();
  std::shared_ptr<QueueSink> sink = std::make_shared<QueueSink>();
  std::promise<void> ended;
  std::future<void> ended_future = ended.get_future();
  std::shared_ptr<Timers> timers;
  Service() {
    auto started = Timers::start(sink, clock, [this] { ended.set_value(); });
    EXPECT_TRUE(started.has_value());
    timers = std::move(*started);
  }
  ~Service() {
    if (timers) timers->stop();
    (void)ended_future.wait_for(20s);
  }
};

TEST(InterpreterTimers, FireInDueThenSchedulingOrderAgainstASortedModel) {
  Service service;
  std::mt19937 random(7);
  std::vector<std::pair<std::uint64_t, int>> model;  // (due in ms, scheduling index)
  std::vector<int> fired;
  std::mutex fired_mutex;
  for (int index = 0; index < 200; ++index) {
    const std::uint64_t millis = random() % 20 * 50;  // many equal dues
    model.emplace_back(millis, index);
    service.timers->schedule(TimerDelay{millis / 1000, static_cast<std::uint32_t>(millis % 1000 * 1'000'000)},
                             [&, index] {
                               std::lock_guard lock(fired_mutex);
                               fired.push_back(index);
                             });
  }
  std::stable_sort(model.begin(), model.end(), [](auto& a, auto& b) { return a.first < b.first; });
  service.clock->advance(1h);
  service.timers->wake();
  ASSERT_TRUE(service.sink->run(200));
  std::vector<int> expected;
  for (auto& [due, index] : model) expected.push_back(index);
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(service.sink->threads().front(), "interpreter-timers");
}

TEST(InterpreterTimers, ZeroDelayFiresOnTheThreadAndAnEarlierCallbackOvertakesTheHead) {
  Service service;
  std::vector<std::string> order;
  service.timers->schedule(TimerDelay{3600, 0}, [&] { order.push_back("hour"); });
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  service.timers->schedule(TimerDelay{0, 0}, [&] {
    order.push_back("now");
    ran_on = std::this_thread::get_id();
  });
  // The hour-long head does not hold the new callback back, and the clock
  // never moved.
  ASSERT_TRUE(service.sink->run(1));
  EXPECT_EQ(order, std::vector<std::string>{"now"});
  EXPECT_EQ(ran_on, caller);  // the sink hands it over; the owner runs it
  EXPECT_EQ(service.timers->pending(), 1u);
  EXPECT_EQ(service.sink->threads(), std::vector<std::string>{"interpreter-timers"});
}

// The kernel's names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

TEST(InterpreterTimers, StopReleasesPendingCallbacksUnrunAndEndsTheThread) {
  Service service;
  // The kernel keeps 15 bytes of the name.
  EXPECT_GE(std::ranges::count(thread_names(), std::string("interpreter-tim")), 1);
  auto held = std::make_shared<int>(0);
  service.timers->schedule(TimerDelay{10, 0}, [held] { ++*held; });
  service.timers->schedule(TimerDelay{20, 0}, [held] { ++*held; });
  EXPECT_EQ(held.use_count(), 3);
  service.timers->stop();
  EXPECT_EQ(held.use_count(), 1);
  // A second stop is harmless; a callback scheduled now is released at once.
  service.timers->stop();
  service.timers->schedule(TimerDelay{0, 0}, [held] { ++*held; });
  EXPECT_EQ(held.use_count(), 1);
  ASSERT_EQ(service.ended_future.wait_for(20s), std::future_status::ready);
  service.clock->advance(1h);
  EXPECT_EQ(service.sink->waiting(), 0u);
  EXPECT_EQ(*held, 0);
}

TEST(InterpreterTimers, UnrepresentableDueInstantsAreReleasedUnrun) {
  Service service;
  auto held = std::make_shared<int>(0);
  service.timers->schedule(TimerDelay{std::numeric_limits<std::uint64_t>::max(), 0}, [held] { ++*held; });
  service.timers->schedule(TimerDelay{9'223'372'035, 999'999'999}, [held] { ++*held; });
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(service.timers->pending(), 0u);
  // The largest representable delay is kept.
  service.timers->schedule(TimerDelay{9'000'000'000, 0}, [held] { ++*held; });
  EXPECT_EQ(service.timers->pending(), 1u);
}

TEST(InterpreterTimers, ReleasingTheLastReferenceStopsTheService) {
  auto clock = std::make_shared<HandClock>();
  auto sink = std::make_shared<QueueSink>();
  std::promise<void> ended;
  auto started = Timers::start(sink, clock, [&] { ended.set_value(); });
  ASSERT_TRUE(started.has_value());
  auto held = std::make_shared<int>(0);
  (*started)->schedule(TimerDelay{1, 0}, [held] {});
  started->reset();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(ended.get_future().wait_for(20s), std::future_status::ready);
}

}  // namespace
}  // namespace tavrin::interpreter::runtime
