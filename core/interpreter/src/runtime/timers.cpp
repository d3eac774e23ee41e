#include "core/interpreter/src/runtime/timers.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <vector>

#include "core/base/thread_name.h"

namespace tavrin::interpreter::runtime {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

using Key = std::pair<MonotonicClock::time_point, std::uint64_t>;

}  // namespace

std::shared_ptr<const MonotonicClock> steady_monotonic_clock() {
  static const auto clock = std::make_shared<SteadyClock>();
  return clock;
}

struct Timers::Shared {
  explicit Shared(std::shared_ptr<const MonotonicClock> c) : clock(std::move(c)) {}
  std::shared_ptr<const MonotonicClock> clock;
  BreakingMutex mutex{"the timer service's lock was taken after its holder failed"};
  std::condition_variable wake;
  // None once stopped.
  struct Open {
    std::map<Key, TimerCallback> pending;
    std::uint64_t next_sequence = 0;
  };
  std::optional<Open> state{Open{}};
};

namespace {

void run_loop(Timers::Shared& shared, TimerSink& sink) {
  BreakingMutex::Guard guard(shared.mutex);
  for (;;) {
    if (!shared.state) return;
    auto& pending = shared.state->pending;
    if (pending.empty()) {
      shared.wake.wait(guard.native());
      continue;
    }
    const auto due = pending.begin()->first.first;
    const auto now = shared.clock->now();
    if (due > now) {
      // Bounded slices keep the wait's own arithmetic clear of overflow.
      shared.wake.wait_for(guard.native(), std::min<std::chrono::nanoseconds>(due - now, std::chrono::hours(1)));
      continue;
    }
    TimerCallback callback = std::move(pending.begin()->second);
    pending.erase(pending.begin());
    guard.unlock();
    sink.fire(std::move(callback));
    guard.lock();
  }
}

struct ThreadStart {
  std::string name;
  std::function<void()> body;
  // Kept once the thread carries its name.
  std::promise<void> named = {};
};

void* thread_main(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  base::set_current_thread_name(start->name);
  start->named.set_value();
  start->body();
  return nullptr;
}

}  // namespace

Expected<void, std::string> spawn_named_thread(std::string name, std::function<void()> body) {
  auto owned = std::make_unique<ThreadStart>(ThreadStart{std::move(name), std::move(body)});
  auto named = owned->named.get_future();
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, thread_main, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return tl::unexpected(std::string(std::strerror(error)));
  owned.release();
  // The thread is listed under its name once this returns (bounded: a
  // thread that has not named itself within 5 s is left to do so later).
  (void)named.wait_for(std::chrono::seconds(5));
  return {};
}

Expected<std::shared_ptr<Timers>, std::string> Timers::start(std::shared_ptr<TimerSink> sink,
                                                             std::shared_ptr<const MonotonicClock> clock,
                                                             std::function<void()> on_end) {
  auto shared = std::make_shared<Shared>(std::move(clock));
  auto started = spawn_named_thread(std::string(kTimerThreadName),
                                    [shared, sink = std::move(sink), on_end = std::move(on_end)]() mutable {
                                      run_loop(*shared, *sink);
                                      shared.reset();
                                      sink.reset();
                                      if (on_end) on_end();
                                    });
  if (!started) return tl::unexpected(std::move(started.error()));
  return std::shared_ptr<Timers>(new Timers(std::move(shared)));
}

Timers::~Timers() { stop(); }

void Timers::schedule(TimerDelay delay, TimerCallback callback) {
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const auto now = shared_->clock->now();
  // The due instant must fit the clock's nanosecond count.
  constexpr auto kMax = std::numeric_limits<nanoseconds::rep>::max();
  const auto now_count = now.time_since_epoch().count();
  if (delay.seconds > static_cast<std::uint64_t>(kMax / 1'000'000'000)) return;
  const auto delay_count = static_cast<nanoseconds::rep>(delay.seconds) * 1'000'000'000 + delay.nanoseconds;
  if (delay_count < 0 || now_count > kMax - delay_count) return;
  const MonotonicClock::time_point due{nanoseconds(now_count + delay_count)};
  {
    BreakingMutex::Guard guard(shared_->mutex);
    if (shared_->state) {
      auto& open = *shared_->state;
      if (open.next_sequence == std::numeric_limits<std::uint64_t>::max()) {
        base::panic("the timer service ran out of sequence numbers");
      }
      open.pending.insert_or_assign(Key{due, open.next_sequence++}, std::move(callback));
    }
  }
  // A callback refused by a stopped service is released here, unlocked.
  callback = nullptr;
  shared_->wake.notify_one();
}

void Timers::stop() {
  std::optional<Shared::Open> old;
  {
    BreakingMutex::Guard guard(shared_->mutex);
    old = std::move(shared_->state);
    shared_->state.reset();
  }
  shared_->wake.notify_one();
  old.reset();
}

void Timers::wake() {
  { BreakingMutex::Guard guard(shared_->mutex); }
  shared_->wake.notify_one();
}

std::size_t Timers::pending() const {
  BreakingMutex::Guard guard(shared_->mutex);
  return shared_->state ? shared_->state->pending.size() : 0;
}

}  // namespace tavrin::interpreter::runtime
