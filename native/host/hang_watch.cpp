#include "native/host/hang_watch.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

#include "core/base/diagnostic_log.h"
#include "core/base/thread_name.h"
#include "native/host/last_run_end.h"
#include "native/host/last_run_records.h"

namespace tavrin::native_host {
namespace {

constexpr int kCapacity = 64;

// The one walk of the process: written by the interrupted thread's signal
// handler, read by the walker after the semaphore was posted.
struct WalkSlot {
  std::atomic<bool> busy{false};
  std::atomic<bool> given_up{false};
  std::atomic<int> count{0};
  std::atomic<std::uintptr_t> counters[kCapacity];
  sem_t done;
};
WalkSlot g_walk;

int walk_signal() { return SIGRTMIN + 4; }

// Runs on the interrupted thread: walks its stack from the interrupted
// context the signal hands over, the interrupted function first. Allocates
// nothing.
void on_walk_signal(int, siginfo_t*, void* interrupted) {
  const int saved_errno = errno;
  unw_cursor_t cursor;
  int count = 0;
  if (unw_init_local2(&cursor, static_cast<unw_context_t*>(interrupted), UNW_INIT_SIGNAL_FRAME) == 0) {
    while (count < kCapacity && !g_walk.given_up.load(std::memory_order_relaxed)) {
      unw_word_t ip = 0;
      if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
      g_walk.counters[count].store(static_cast<std::uintptr_t>(ip), std::memory_order_relaxed);
      ++count;
      if (unw_step(&cursor) <= 0) break;
    }
  }
  g_walk.count.store(count, std::memory_order_release);
  ::sem_post(&g_walk.done);
  errno = saved_errno;
}

std::string os_error(int code) { return std::strerror(code); }

}  // namespace

Expected<std::shared_ptr<StackWalker>> StackWalker::start() {
  static std::once_flag once;
  static int failure = 0;
  std::call_once(once, [] {
    if (::sem_init(&g_walk.done, 0, 0) != 0) {
      failure = errno;
      return;
    }
    struct sigaction action {};
    action.sa_sigaction = &on_walk_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(walk_signal(), &action, nullptr) != 0) failure = errno;
  });
  if (failure != 0) {
    return fail("native", "the OS gave no event for the walk of a thread's stack: " + os_error(failure));
  }
  return std::make_shared<StackWalker>();
}

Expected<std::vector<std::uintptr_t>> StackWalker::walk(pthread_t thread, std::chrono::milliseconds limit) {
  if (g_walk.busy.exchange(true)) return fail("walker_still_walks", "walker_still_walks");
  g_walk.given_up.store(false);
  g_walk.count.store(0);
  while (::sem_trywait(&g_walk.done) == 0) {
  }
  if (const int error = ::pthread_kill(thread, walk_signal()); error != 0) {
    g_walk.busy.store(false);
    return fail("walker_not_woken", "walker_not_woken code=" + std::to_string(error));
  }
  timespec until{};
  ::clock_gettime(CLOCK_REALTIME, &until);
  const auto total_ns = until.tv_nsec + std::chrono::nanoseconds(limit).count();
  until.tv_sec += static_cast<time_t>(total_ns / 1'000'000'000);
  until.tv_nsec = static_cast<long>(total_ns % 1'000'000'000);
  while (::sem_timedwait(&g_walk.done, &until) != 0) {
    if (errno == EINTR) continue;
    // The late handler stops early and leaves the walker busy until it
    // has posted; the next walk meanwhile finds it still walking.
    g_walk.given_up.store(true);
    std::thread([] {
      ::sem_wait(&g_walk.done);
      g_walk.busy.store(false);
    }).detach();
    return fail("walk_not_ended", "walk_not_ended");
  }
  const int count = g_walk.count.load(std::memory_order_acquire);
  std::vector<std::uintptr_t> counters;
  counters.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) counters.push_back(g_walk.counters[i].load(std::memory_order_relaxed));
  g_walk.busy.store(false);
  return counters;
}

std::vector<std::string> stack_lines(const std::vector<std::uintptr_t>& counters) {
  std::vector<std::string> lines;
  lines.reserve(counters.size());
  for (const std::uintptr_t counter : counters) lines.push_back(last_run_end::stack_line_of(counter));
  return lines;
}

HangJudge::Decision HangJudge::pass(TimePoint now, bool answered) {
  const auto seconds_since = [this, now](TimePoint start) {
    return std::chrono::duration<double>(now - start + probe_limit_).count();
  };
  if (!answered) {
    if (!hang_start_) {
      hang_start_ = now;
      return {Decision::Kind::began, seconds_since(now)};
    }
    return {Decision::Kind::still, seconds_since(*hang_start_)};
  }
  last_answered_ = now;
  if (!hang_start_) return {};
  const Decision over{Decision::Kind::over, seconds_since(*hang_start_)};
  hang_start_.reset();
  return over;
}

struct HangWatch::State {
  Options options;
  std::shared_ptr<StackWalker> walker;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;  // guarded by mutex
};

namespace {

std::string seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// Posts a probe and waits until the drawing thread ran it, the limit passed
// or the watch stopped. Answers whether it ran.
bool probe(const std::shared_ptr<HangWatch::State>& state) {
  auto ran = std::make_shared<std::atomic<bool>>(false);
  // The probe holds the watch weakly: a late probe after the watch ended
  // does nothing.
  state->options.post_job([ran, weak = std::weak_ptr<HangWatch::State>(state)] {
    auto watch = weak.lock();
    if (!watch) return;
    {
      std::lock_guard lock(watch->mutex);
      ran->store(true);
    }
    watch->wake.notify_all();
  });
  std::unique_lock lock(state->mutex);
  state->wake.wait_for(lock, state->options.probe_limit, [&] { return ran->load() || state->stop; });
  return ran->load();
}

void run_watch(const std::shared_ptr<HangWatch::State>& state) {
  auto& options = state->options;
  HangJudge judge(options.probe_limit);
  std::optional<std::vector<std::string>> stack;
  judge.idle(std::chrono::steady_clock::now());
  for (;;) {
    {
      std::lock_guard lock(state->mutex);
      if (state->stop) break;
    }
    if (!options.windows_open()) {
      judge.idle(std::chrono::steady_clock::now());
    } else {
      const bool answered = probe(state);
      {
        std::lock_guard lock(state->mutex);
        if (state->stop) break;
      }
      const auto decision = judge.pass(std::chrono::steady_clock::now(), answered);
      switch (decision.kind) {
        case HangJudge::Decision::Kind::none:
          break;
        case HangJudge::Decision::Kind::began: {
          diagnostic_log::log("native", "hang_watch silent error=1460");
          auto counters = state->walker->walk(options.drawing_thread);
          if (counters) {
            stack = stack_lines(*counters);
          } else {
            stack.reset();
            diagnostic_log::log("native", "hang_watch stack_not_taken " + counters.error().message);
          }
          last_run_end::write_hang(decision.seconds, stack);
          break;
        }
        case HangJudge::Decision::Kind::still:
          last_run_end::write_hang(decision.seconds, stack);
          break;
        case HangJudge::Decision::Kind::over:
          diagnostic_log::log("native", "hang_watch over seconds=" + seconds_text(decision.seconds));
          last_run_end::remove_hang();
          if (options.over) options.over(decision.seconds, std::move(stack));
          stack.reset();
          break;
      }
    }
    // Park up to the pass pause; a stop wakes the thread.
    std::unique_lock lock(state->mutex);
    state->wake.wait_for(lock, options.pass_pause, [&] { return state->stop; });
    if (state->stop) break;
  }
}

}  // namespace

Expected<std::shared_ptr<HangWatch>> HangWatch::start(Options options) {
  auto walker = StackWalker::start();
  if (!walker) return fail("native", walker.error().message);
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  state->walker = *std::move(walker);
  auto ending = std::make_shared<app_core::ThreadEnding>("tavrin hang watch");
  try {
    std::thread([state, ending] {
      base::set_current_thread_name("tavrin hang watch");
      run_watch(state);
      ending->mark_ended();
    }).detach();
  } catch (const std::system_error& error) {
    return fail("native", std::string("the OS gave no thread for the hang watch: ") + error.what());
  }
  return std::shared_ptr<HangWatch>(new HangWatch(std::move(state), std::move(ending)));
}

void HangWatch::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->wake.notify_all();
}

}  // namespace tavrin::native_host
