// The hang watch over a stand-in drawing thread that runs posted jobs until
// it is made to spin in one function: the hang is declared, its record on
// disk names the stuck function (as addr2line reads the stack line back from
// the binary), and when the thread runs jobs again the record goes and the
// hang is reported.

#include "native/host/hang_watch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "native/host/last_run_end.h"
#include "native/host/last_run_records.h"
#include "native/host/testing/run_command.h"

namespace tavrin::native_host {
namespace {

using namespace std::chrono_literals;

int g_release = 0;

// Spins until released, reading the flag with an always-inlined builtin so
// the interrupted instruction lies in this function.
[[gnu::noinline]] void stuck_in_the_drawing_thread() {
  while (__atomic_load_n(&g_release, __ATOMIC_ACQUIRE) == 0) {
    asm volatile("" ::: "memory");
  }
}

// A thread that runs posted jobs, or spins when told.
class StandInDrawingThread {
 public:
  StandInDrawingThread() : thread_([this] { run(); }) {}
  ~StandInDrawingThread() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    __atomic_store_n(&g_release, 1, __ATOMIC_RELEASE);
    thread_.join();
  }
  void post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  void get_stuck() { stuck_.store(true); }
  pthread_t handle() { return thread_.native_handle(); }

 private:
  void run() {
    for (;;) {
      if (stuck_.exchange(false)) stuck_in_the_drawing_thread();
      std::deque<std::function<void()>> jobs;
      {
        std::lock_guard lock(mutex_);
        if (done_) return;
        jobs.swap(jobs_);
      }
      for (auto& job : jobs) job();
      std::this_thread::sleep_for(1ms);
    }
  }
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool done_ = false;
  std::atomic<bool> stuck_{false};
  std::thread thread_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using test_support::run_command;

template <class F>
bool wait_until(F condition, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

TEST(HangWatch, AStuckDrawingThreadLeavesARecordNamingItsFunction) {
  char folder_name[] = "/tmp/hang-watch-XXXXXX";
  ASSERT_NE(::mkdtemp(folder_name), nullptr);
  const std::filesystem::path folder(folder_name);
  last_run_end::set_write_place((folder / "last-run-fault").string(), "1.1.2", "test");
  last_run_end::set_hang_place((folder / "last-run-hang").string());
  // The module table that names stack lines is made with the fatal writers.
  last_run_end::install_fatal_writers((folder / "last-run-fault").string(), "1.1.2", "test");

  StandInDrawingThread drawing;
  std::mutex over_mutex;
  std::optional<std::pair<double, std::optional<std::vector<std::string>>>> over;
  HangWatch::Options options;
  options.post_job = [&drawing](std::function<void()> job) { drawing.post(std::move(job)); };
  options.windows_open = [] { return true; };
  options.drawing_thread = drawing.handle();
  options.probe_limit = 300ms;
  options.pass_pause = 50ms;
  options.over = [&](double seconds, std::optional<std::vector<std::string>> stack) {
    std::lock_guard lock(over_mutex);
    over.emplace(seconds, std::move(stack));
  };
  auto watch = HangWatch::start(std::move(options));
  ASSERT_TRUE(watch) << watch.error().message;

  // Answering probes: no record.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(std::filesystem::exists(folder / "last-run-hang"));

  drawing.get_stuck();
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder / "last-run-hang"); }));
  // Let the record be rewritten a few passes, then read it.
  std::this_thread::sleep_for(800ms);
  const std::string record = read_file(folder / "last-run-hang");
  EXPECT_NE(record.find("kind: hang\n"), std::string::npos) << record;
  const std::size_t stack_at = record.find("stack:\n");
  ASSERT_NE(stack_at, std::string::npos) << record;
  std::istringstream lines(record.substr(stack_at + 7));
  std::string first;
  std::getline(lines, first);
#if defined(__SANITIZE_THREAD__)
#define TAVRIN_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TAVRIN_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(TAVRIN_TEST_UNDER_TSAN)
  // ThreadSanitizer hands a signal to its thread only at its own interception
  // points: with GCC a spinning loop never reaches one and the walk times
  // out; with clang the signal lands inside the sanitizer's own code. Either
  // way the first line cannot name the stuck function.
  EXPECT_FALSE(first.empty()) << record;
  __atomic_store_n(&g_release, 1, __ATOMIC_RELEASE);
  (*watch)->stop();
  GTEST_SKIP() << "the stuck function cannot be named under ThreadSanitizer";
#endif
  ASSERT_NE(first, "stack not taken") << record;
  // "<module>+0x<offset>": the module is this test program.
  const std::size_t plus = first.find("+0x");
  ASSERT_NE(plus, std::string::npos) << first;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(first.substr(0, plus), self.filename().string());
  const std::string named =
      run_command("addr2line -f -C -e '" + self.string() + "' " + first.substr(plus + 1) + " | head -n1");
  EXPECT_NE(named.find("stuck_in_the_drawing_thread"), std::string::npos) << named << " for " << first;

  // The thread runs its jobs again: the record goes and the hang is reported.
  __atomic_store_n(&g_release, 1, __ATOMIC_RELEASE);
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(over_mutex);
    return over.has_value();
  }));
  {
    std::lock_guard lock(over_mutex);
    EXPECT_GE(over->first, 0.3 + 0.8);
    ASSERT_TRUE(over->second);
    EXPECT_EQ(over->second->front(), first);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "last-run-hang"));
  (*watch)->stop();
  const auto clock = std::chrono::steady_clock::now();
  while (!(*watch)->ending()->ended() && std::chrono::steady_clock::now() - clock < 10s) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE((*watch)->ending()->ended());
  std::filesystem::remove_all(folder);
}

TEST(HangJudge, BeginsAtTheFirstSilentProbeAndCountsTheProbeLimit) {
  HangJudge judge(5000ms);
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  using Kind = HangJudge::Decision::Kind;
  EXPECT_EQ(judge.pass(t0, true).kind, Kind::none);
  const auto began = judge.pass(t0 + 6s, false);
  EXPECT_EQ(began.kind, Kind::began);
  EXPECT_DOUBLE_EQ(began.seconds, 5.0);
  const auto still = judge.pass(t0 + 7s, false);
  EXPECT_EQ(still.kind, Kind::still);
  EXPECT_DOUBLE_EQ(still.seconds, 6.0);
  const auto over = judge.pass(t0 + 13s, true);
  EXPECT_EQ(over.kind, Kind::over);
  EXPECT_DOUBLE_EQ(over.seconds, 12.0);
  EXPECT_FALSE(judge.hung());
  EXPECT_EQ(judge.pass(t0 + 14s, true).kind, Kind::none);
}

TEST(StackWalker, OneWalkAtATimeAndALiveThreadAnswers) {
  auto walker = StackWalker::start();
  ASSERT_TRUE(walker);
  const auto counters = (*walker)->walk(::pthread_self());
  ASSERT_TRUE(counters) << counters.error().message;
  EXPECT_FALSE(counters->empty());
  EXPECT_LE(counters->size(), 64u);
}

}  // namespace
}  // namespace tavrin::native_host
