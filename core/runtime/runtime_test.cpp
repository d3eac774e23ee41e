#include "core/runtime/runtime.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/base/thread_name.h"
#include "core/runtime/notify.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/testing/runtime_fixture.h"

namespace tavrin::runtime {
namespace {

using testing::DropProbe;
using testing::spin_until;
using testing::TestRuntime;

Async<std::string> thread_name_of_task() { co_return base::current_thread_name(); }

TEST(Runtime, WorkersAndBlockingThreadsCarryTheRuntimeName) {
  TestRuntime rt;
  EXPECT_EQ(rt.run(thread_name_of_task()), "app-binding-runtime");
  auto blocking_name = rt.run([]() -> Async<std::string> {
    auto job = [] {
      char kernel[32] = {};
      pthread_getname_np(pthread_self(), kernel, sizeof kernel);
      return base::current_thread_name() + "|" + kernel;
    };
    auto name = co_await run_blocking(std::move(job));
    co_return name.value_or("none");
  }());
  EXPECT_EQ(blocking_name, "app-binding-runtime|app-binding-run");
}

TEST(Runtime, StartRefusesInvalidOptions) {
  struct Case {
    RuntimeOptions options;
    std::string message;
  };
  const Case cases[] = {
      {{"", 1, 1, nullptr}, "RuntimeOptions.name is empty"},
      {{"r", 0, 1, nullptr}, "RuntimeOptions.worker_threads is 0"},
      {{"r", 1, 0, nullptr}, "RuntimeOptions.max_blocking_threads is 0"},
  };
  for (const auto& c : cases) {
    auto started = Runtime::start(c.options);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), (Failure{"invalid_argument", c.message}));
  }
}

TEST(Runtime, SpawnFromAPlainThreadRunsOnTheRuntimeAndJoins) {
  TestRuntime rt;
  std::atomic<bool> ran{false};
  auto task = rt.handle().spawn([](std::atomic<bool>* flag) -> Async<void> {
    *flag = base::current_thread_name() == "app-binding-runtime";
    co_return;
  }(&ran));
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::completed);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(task.is_finished());
  EXPECT_EQ(task.end(), TaskEnd::completed);
}

// A task spawned from a worker of the runtime (from inside another task) never
// runs on the caller's stack inside the spawn call: a caller that spawns while
// holding a lock the new task also takes would otherwise deadlock on itself.
TEST(Runtime, SpawnFromATaskNeverRunsTheNewTaskOnTheCallersStack) {
  TestRuntime rt;
  const bool started_inside = rt.run([]() -> Async<bool> {
    struct Probe {
      std::atomic<bool> in_spawn{false};
      std::thread::id caller;
      std::atomic<bool> started_inside{false};
    } probe;
    probe.caller = std::this_thread::get_id();
    probe.in_spawn = true;
    auto child = spawn([](Probe* probe) -> Async<void> {
      if (probe->in_spawn && std::this_thread::get_id() == probe->caller) probe->started_inside = true;
      co_return;
    }(&probe));
    probe.in_spawn = false;
    (void)co_await child.join();
    co_return probe.started_inside.load();
  }());
  EXPECT_FALSE(started_inside);
}

TEST(Runtime, AbortEndsATaskAtItsNextWaitAndDropsItsFrame) {
  TestRuntime rt;
  Notify never;
  std::atomic<bool> after_wait{false};
  DropProbe probe;
  auto dropped = probe.watcher();
  std::latch started(1);
  auto task = rt.handle().spawn([](Notify n, DropProbe p, std::latch* s,
                                   std::atomic<bool>* after) -> Async<void> {
    s->count_down();
    co_await n.notified();
    *after = true;
  }(never, std::move(probe), &started, &after_wait));
  started.wait();
  task.abort();
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);
  EXPECT_FALSE(after_wait);
  EXPECT_TRUE(*dropped);
}

TEST(Runtime, AbortBeforeStartMeansTheWorkNeverRuns) {
  // One worker, held by a task blocked on a latch, so the second task cannot
  // start before it is aborted.
  TestRuntime rt(1);
  std::latch hold(1);
  std::latch holding(1);
  auto holder = rt.handle().spawn([](std::latch* h, std::latch* in) -> Async<void> {
    in->count_down();
    h->wait();
    co_return;
  }(&hold, &holding));
  holding.wait();
  std::atomic<bool> ran{false};
  auto task = rt.handle().spawn([](std::atomic<bool>* r) -> Async<void> {
    *r = true;
    co_return;
  }(&ran));
  task.abort();
  hold.count_down();
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);
  EXPECT_FALSE(ran);
  EXPECT_EQ(holder.join_blocking(std::chrono::seconds(20)), TaskEnd::completed);
}

TEST(Runtime, WorkThatEndsBeforeTheAbortReachesAWaitCompletes) {
  TestRuntime rt(1);
  std::latch in_step(1);
  std::latch abort_sent(1);
  auto task = rt.handle().spawn([](std::latch* in, std::latch* sent) -> Async<void> {
    in->count_down();
    sent->wait();  // a step without a wait: the abort can only take effect later
    co_return;
  }(&in_step, &abort_sent));
  in_step.wait();
  task.abort();
  abort_sent.count_down();
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::completed);
}

TEST(Runtime, JoinFromAnotherTaskAndAbortOfAnEndedTaskIsHarmless) {
  TestRuntime rt;
  auto [tx, rx] = oneshot<int>();
  auto producer = rt.handle().spawn([](OneshotSender<int> s) -> Async<void> {
    (void)std::move(s).send(7);
    co_return;
  }(std::move(tx)));
  auto end = rt.run([](TaskHandle t) -> Async<TaskEnd> { co_return co_await t.join(); }(producer));
  EXPECT_EQ(end, TaskEnd::completed);
  producer.abort();
  EXPECT_EQ(producer.end(), TaskEnd::completed);
  EXPECT_EQ(rx.blocking_recv(), 7);
}

TEST(Runtime, JoinBlockingTimesOut) {
  TestRuntime rt;
  auto task = rt.handle().spawn(pending());
  auto end = task.join_blocking(std::chrono::milliseconds(1));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().code, "timed_out");
  task.abort();
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);
}

TEST(Runtime, AbortOnDropAbortsAndReleaseDetaches) {
  TestRuntime rt;
  TaskHandle aborted = rt.handle().spawn(pending());
  { AbortOnDrop owner(aborted); }
  EXPECT_EQ(aborted.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);

  TaskHandle kept = rt.handle().spawn(pending());
  {
    AbortOnDrop owner(kept);
    (void)owner.release();
  }
  EXPECT_FALSE(kept.join_blocking(std::chrono::milliseconds(1)));
  kept.abort();
  EXPECT_EQ(kept.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);

  // A moved-from owner is empty: dropping it neither crashes nor aborts the
  // task, which the new owner still aborts when it goes.
  TaskHandle moved = rt.handle().spawn(pending());
  {
    AbortOnDrop first(moved);
    AbortOnDrop second(std::move(first));
    EXPECT_FALSE(first.task().has_value());  // NOLINT(bugprone-use-after-move)
    ASSERT_TRUE(second.task().has_value());
    {
      AbortOnDrop gone(std::move(first));
    }
    EXPECT_FALSE(moved.join_blocking(std::chrono::milliseconds(1)));
  }
  EXPECT_EQ(moved.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);
}

TEST(Runtime, RunBlockingRunsOffTheWorkersAndStartsThreadsOnDemand) {
  TestRuntime rt(1, 3);
  // Three jobs that can only finish together need three pool threads.
  std::latch together(3);
  auto job = [&together] {
    together.arrive_and_wait();
    return 1;
  };
  auto total = rt.run([](auto j) -> Async<int> {
    auto a = spawn([](auto jj) -> Async<void> { (void)co_await run_blocking(jj); }(j));
    auto b = spawn([](auto jj) -> Async<void> { (void)co_await run_blocking(jj); }(j));
    auto mine = co_await run_blocking(j);
    co_await a.join();
    co_await b.join();
    co_return mine.value_or(0);
  }(job));
  EXPECT_EQ(total, 1);
  EXPECT_TRUE(rt.run([]() -> Async<bool> {
    auto nothing = [] {};
    co_return co_await run_blocking(nothing);
  }()));
}

TEST(Runtime, AbortDuringABlockingStepEndsTheTaskAndTheJobRunsOn) {
  TestRuntime rt;
  std::latch job_started(1);
  std::latch job_release(1);
  std::latch job_done(1);
  std::atomic<bool> after_wait{false};
  DropProbe captured;
  auto captured_dropped = captured.watcher();
  auto task = rt.handle().spawn([](std::latch* started, std::latch* release, std::latch* done,
                                   DropProbe probe, std::atomic<bool>* after) -> Async<void> {
    auto job = [started, release, done, p = std::move(probe)] {
      started->count_down();
      release->wait();
      done->count_down();
      return 5;
    };
    (void)co_await run_blocking(std::move(job));
    *after = true;
  }(&job_started, &job_release, &job_done, std::move(captured), &after_wait));
  job_started.wait();
  task.abort();
  EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::aborted);
  EXPECT_FALSE(after_wait);
  EXPECT_FALSE(*captured_dropped);  // the job still holds what it captured
  job_release.count_down();
  job_done.wait();
  rt.runtime->shutdown_background(std::chrono::seconds(20));
  EXPECT_TRUE(*captured_dropped);
}

TEST(Runtime, SpawnAfterShutdownNeverRunsTheWork) {
  TestRuntime rt;
  const auto report = rt.runtime->shutdown_background(std::chrono::seconds(20));
  EXPECT_EQ(report.threads_left, 0u);
  EXPECT_EQ(report.tasks_left, 0u);
  EXPECT_TRUE(rt.handle().is_shutting_down());
  DropProbe probe;
  auto dropped = probe.watcher();
  std::atomic<bool> ran{false};
  auto task = rt.handle().spawn([](DropProbe, std::atomic<bool>* r) -> Async<void> {
    *r = true;
    co_return;
  }(std::move(probe), &ran));
  EXPECT_TRUE(task.is_finished());
  EXPECT_EQ(task.end(), TaskEnd::aborted);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(*dropped);
}

TEST(Runtime, ShutdownAbortsTasksDropsQueuedJobsAndReportsThreadsLeft) {
  auto rt = std::make_unique<TestRuntime>(1, 1);
  // The job outlives the test (its thread is left behind), so what it touches
  // is shared with it.
  auto first_started = std::make_shared<std::latch>(1);
  auto first_release = std::make_shared<std::latch>(1);
  std::atomic<bool> second_ran{false};
  auto first = rt->handle().spawn([](std::shared_ptr<std::latch> s,
                                     std::shared_ptr<std::latch> r) -> Async<void> {
    auto job = [s, r] {
      s->count_down();
      r->wait();
    };
    (void)co_await run_blocking(job);
  }(first_started, first_release));
  first_started->wait();
  // The pool's only thread is busy: this job queues and never starts.
  auto second = rt->handle().spawn([](std::atomic<bool>* ran) -> Async<void> {
    auto job = [ran] { *ran = true; };
    (void)co_await run_blocking(job);
  }(&second_ran));
  auto parked = rt->handle().spawn(pending());

  // The budget is spent in full (the job holds its thread); it is generous
  // only so that the other threads surely end within it on a loaded machine.
  ShutdownReport report;
  std::thread stopper([&] { report = rt->runtime->shutdown_background(std::chrono::seconds(2)); });
  spin_until([&] { return rt->handle().is_shutting_down(); });
  // A call while the first is under way waits for what the first measured.
  const auto during = rt->runtime->shutdown_background(std::chrono::seconds(20));
  stopper.join();
  EXPECT_EQ(report.threads_left, 1u);  // the pool thread inside the first job
  EXPECT_EQ(report.tasks_left, 0u);
  EXPECT_EQ(during.threads_left, report.threads_left);
  EXPECT_EQ(during.tasks_left, report.tasks_left);
  EXPECT_EQ(first.end(), TaskEnd::aborted);
  EXPECT_EQ(parked.end(), TaskEnd::aborted);
  // The second task either had its job queued (dropped, the task aborted) or
  // reached its job after the shutdown began (refused: it yields nothing).
  EXPECT_TRUE(second.is_finished());
  first_release->count_down();
  EXPECT_FALSE(second_ran);
  // A second call returns the first report.
  EXPECT_EQ(rt->runtime->shutdown_background(std::chrono::seconds(1)).threads_left, 1u);
}

Async<void> receive_one(OneshotReceiver<int> rx) { (void)co_await rx.recv(); }

TEST(Runtime, LiveTasksAreCountedAndTheirWaitIsBoundedButReal) {
  TestRuntime rt;
  EXPECT_EQ(rt.handle().live_tasks(), 0u);
  auto [tx, rx] = oneshot<int>();
  auto receiver = rt.handle().spawn(receive_one(std::move(rx)));
  auto parked = rt.handle().spawn(pending());
  EXPECT_EQ(rt.handle().live_tasks(), 2u);
  // Neither can end by itself: the wait ends at its bound and says so.
  EXPECT_EQ(rt.handle().wait_tasks_ended_blocking(std::chrono::milliseconds(1)), 2u);
  // Both end while another thread waits: the wait sees it and returns.
  std::size_t left = 99;
  std::thread waiter([&] { left = rt.handle().wait_tasks_ended_blocking(std::chrono::seconds(20)); });
  parked.abort();
  EXPECT_TRUE(std::move(tx).send(1));
  waiter.join();
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(rt.handle().live_tasks(), 0u);
  EXPECT_TRUE(receiver.is_finished());
}

TEST(Runtime, RunBlockingOnARuntimeThatIsShuttingDownYieldsNothing) {
  TestRuntime rt(1);
  std::latch in_step(1);
  std::latch go_on(1);
  auto [tx, rx] = oneshot<std::optional<int>>();
  auto task = rt.handle().spawn([](std::latch* in, std::latch* go,
                                   OneshotSender<std::optional<int>> answer) -> Async<void> {
    in->count_down();
    go->wait();
    auto job = [] { return 1; };
    auto value = co_await run_blocking(job);
    (void)std::move(answer).send(value);
  }(&in_step, &go_on, std::move(tx)));
  in_step.wait();
  std::thread stopper([&] { rt.runtime->shutdown_background(std::chrono::seconds(20)); });
  spin_until([&] { return rt.handle().is_shutting_down(); });
  go_on.count_down();
  EXPECT_EQ(rx.blocking_recv(), std::optional<std::optional<int>>(std::optional<int>()));
  stopper.join();
}

TEST(Runtime, EnterLetsAPlainThreadUseTheFreeFunctions) {
  TestRuntime rt;
  EXPECT_FALSE(RuntimeHandle::try_current());
  {
    auto guard = rt.runtime->enter();
    ASSERT_TRUE(RuntimeHandle::try_current());
    EXPECT_TRUE(RuntimeHandle::current() == rt.handle());
    auto task = spawn([]() -> Async<void> { co_return; }());
    EXPECT_EQ(task.join_blocking(std::chrono::seconds(20)), TaskEnd::completed);
  }
  EXPECT_FALSE(RuntimeHandle::try_current());
}

using RuntimeDeathTest = ::testing::Test;

TEST(RuntimeDeathTest, AnExceptionEscapingATaskEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the parent runs threads
  EXPECT_DEATH(
      {
        TestRuntime rt;
        auto task = rt.handle().spawn([]() -> Async<void> {
          throw std::runtime_error("boom");
          co_return;
        }());
        (void)task.join_blocking(std::chrono::seconds(20));
      },
      "a task ended by an exception: boom");
}

TEST(RuntimeDeathTest, AnExceptionEscapingABlockingJobEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the parent runs threads
  EXPECT_DEATH(
      {
        TestRuntime rt;
        rt.run([]() -> Async<void> {
          auto job = []() -> int { throw std::runtime_error("disk"); };
          (void)co_await run_blocking(job);
        }());
      },
      "a blocking job ended by an exception: disk");
}

TEST(RuntimeDeathTest, SpawnOutsideARuntimeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the parent runs threads
  EXPECT_DEATH((void)spawn([]() -> Async<void> { co_return; }()),
               "this thread belongs to no asynchronous runtime");
}

TEST(RuntimeDeathTest, BlockingJoinOnAWorkerEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // the parent runs threads
  EXPECT_DEATH(
      {
        TestRuntime rt;
        rt.run([]() -> Async<void> {
          auto other = spawn(pending());
          (void)other.join_blocking(std::chrono::milliseconds(1));
          co_return;
        }());
      },
      "called on a worker of the asynchronous runtime");
}

}  // namespace
}  // namespace tavrin::runtime
