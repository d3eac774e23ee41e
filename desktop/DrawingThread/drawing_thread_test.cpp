#include "desktop/DrawingThread/drawing_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::desktop {
namespace {

// A drawing thread over a context of the test's own, pumped by hand.
class DrawingThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    thread_ = DrawingThread::of_calling_thread(context_);
  }
  void TearDown() override {
    thread_.reset();
    pump();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  void pump() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }
  auto note(std::string what) {
    return [this, what = std::move(what)] { seen_.push_back(what); };
  }

  GMainContext* context_ = nullptr;
  std::unique_ptr<DrawingThread> thread_;
  std::vector<std::string> seen_;
};

TEST_F(DrawingThreadTest, APostFromAnEntryRunsAfterItAsAnEntryOfItsOwn) {
  DrawingThread::run("a test's entry", [&] {
    thread_->post([&] { seen_.push_back("posted at depth " + std::to_string(DrawingThread::depth())); });
    seen_.push_back("entry");
  });
  seen_.push_back("returned");
  pump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"entry", "returned", "posted at depth 1"}));
  EXPECT_EQ(DrawingThread::depth(), 0);
}

TEST_F(DrawingThreadTest, TheThreePrioritiesRunAheadThenNormalThenIdle) {
  thread_->post_when_idle(note("idle"));
  thread_->post(note("normal 1"));
  thread_->post_ahead(note("ahead"));
  thread_->post(note("normal 2"));
  pump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"ahead", "normal 1", "normal 2", "idle"}));
}

TEST_F(DrawingThreadTest, DeferredWorksRunAfterTheStandingWorksBeforeTheOutermostReturn) {
  // The standing works are the calling thread's for good: one per test binary
  // thread would leak into later tests, so this test runs on a thread of its own.
  std::thread([&] {
    GMainContext* own = g_main_context_new();
    g_main_context_push_thread_default(own);
    auto thread = DrawingThread::of_calling_thread(own);
    int standing_runs = 0;
    DrawingThread::at_every_entrys_return([&] {
      ++standing_runs;
      seen_.push_back("standing");
    });
    DrawingThread::run("outer", [&] {
      DrawingThread::run("nested", [&] {
        thread->at_the_entrys_return([&] {
          seen_.push_back("deferred 1");
          thread->at_the_entrys_return(note("deferred by a deferred work"));
        });
      });
      seen_.push_back("after the nested entry");
    });
    seen_.push_back("returned");
    // The nested entry drained nothing; the drain ran the standing works, then
    // the queue until it emptied (the newcomer included), then the standing
    // works again.
    EXPECT_EQ(seen_, (std::vector<std::string>{"after the nested entry", "standing", "deferred 1",
                                               "deferred by a deferred work", "standing", "returned"}));
    DrawingThread::run("an entry that does nothing", [] {});
    EXPECT_EQ(standing_runs, 3);
    thread.reset();
    g_main_context_pop_thread_default(own);
    g_main_context_unref(own);
  }).join();
}

TEST_F(DrawingThreadTest, WorkDeferredOutsideAnEntryIsPostedAhead) {
  thread_->post(note("posted"));
  thread_->at_the_entrys_return(note("deferred outside"));
  pump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"deferred outside", "posted"}));
}

TEST_F(DrawingThreadTest, ATimerTicksOnceAndAnEndedTimerNever) {
  auto ticking = thread_->after(std::chrono::milliseconds(0), note("tick"));
  auto ended = thread_->after(std::chrono::milliseconds(0), note("never"));
  ended->end();
  ended->end();
  pump();
  pump();
  EXPECT_EQ(seen_, (std::vector<std::string>{"tick"}));
  EXPECT_TRUE(ticking->ended());
  EXPECT_THROW(thread_->after(std::chrono::milliseconds(-1), note("refused")), std::out_of_range);
}

TEST_F(DrawingThreadTest, AShutThreadTakesNoPosts) {
  thread_->shut();
  EXPECT_FALSE(thread_->post(note("late")));
  EXPECT_FALSE(thread_->post_ahead(note("late")));
  EXPECT_FALSE(thread_->post_when_idle(note("late")));
  pump();
  EXPECT_TRUE(seen_.empty());
}

TEST_F(DrawingThreadTest, ATapsDeferredWorkWaitsForTheCommit) {
  DrawingThread::Work answer;
  int commits = 0;
  auto commit = [&](DrawingThread::Work done) {
    ++commits;
    answer = std::move(done);
  };
  DrawingThread::run_a_tap("a person's tap in a window", commit, note("tap"));
  EXPECT_EQ(commits, 0) << "a tap that deferred nothing asks for no commit";

  DrawingThread::run_a_tap("a person's tap in a window", commit, [&] {
    seen_.push_back("tap");
    thread_->at_the_entrys_return(note("after the commit"));
  });
  ASSERT_EQ(commits, 1);
  EXPECT_EQ(seen_, (std::vector<std::string>{"tap", "tap"}));
  answer();
  EXPECT_EQ(seen_, (std::vector<std::string>{"tap", "tap", "after the commit"}));
}

TEST_F(DrawingThreadTest, PostsFromManyThreadsAllArriveInTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  std::vector<std::vector<int>> got(kThreads);
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) thread_->post([&got, t, i] { got[t].push_back(i); });
    });
  }
  for (auto& poster : posters) poster.join();
  pump();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[t][i], i);
  }
}

TEST_F(DrawingThreadTest, AContextAnotherThreadRunsIsRefused) {
  GMainContext* foreign = g_main_context_new();
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    g_main_context_acquire(foreign);
    held = true;
    while (!release) std::this_thread::yield();
    g_main_context_release(foreign);
  });
  while (!held) std::this_thread::yield();
  EXPECT_THROW(DrawingThread::of_calling_thread(foreign), std::logic_error);
  release = true;
  owner.join();
  g_main_context_unref(foreign);
}

using DrawingThreadDeathTest = DrawingThreadTest;

TEST_F(DrawingThreadDeathTest, AFaultInAnEntryEndsTheProcessNamingThePlace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void(DrawingThread&, GMainContext*)> act;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"posted work",
       [](DrawingThread& thread, GMainContext* context) {
         thread.post([] { throw std::runtime_error("broken"); });
         g_main_context_iteration(context, FALSE);
       },
       "work posted to the drawing thread: std::runtime_error\n  std::runtime_error\n  broken"},
      {"entry with a detail",
       [](DrawingThread&, GMainContext*) {
         DrawingThread::run("a call of a client of UI Automation", "Invoke",
                            [] { throw std::logic_error("no"); });
       },
       "a call of a client of UI Automation, Invoke: std::logic_error"},
      {"deferred work",
       [](DrawingThread& thread, GMainContext*) {
         DrawingThread::run("outer", [&] { thread.at_the_entrys_return([] { throw 7; }); });
       },
       "outer: int"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.act(*thread_, context_), ::testing::ExitedWithCode(7), c.expected);
  }
}

}  // namespace
}  // namespace tavrin::desktop
