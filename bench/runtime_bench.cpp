// The runtime kit against plain threads and condition variables.
//
// Each pair does the same work between the benchmark thread (a plain thread,
// like the UI thread) and one other thread:
//   SpawnJoin      start a trivial piece of work elsewhere and wait for its end
//   OneshotTrip    ask a long-lived worker for an answer and wait for it
//   WatchWake      publish a new value and wait until a follower has seen it
// After the runs it prints the time ratio of each pair (kit / plain threads).

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "bench/ratio_reporter.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace {

using namespace tavrin::runtime;

std::unique_ptr<Runtime> start_runtime() {
  return std::move(Runtime::start(RuntimeOptions{"bench-runtime", 2, 4, nullptr})).value();
}

// A flag the benchmark thread waits on: the same acknowledgement for both
// sides, so that only the road there differs.
struct Ack {
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t seen = 0;
  void set(std::uint64_t v) {
    {
      std::lock_guard lock(mutex);
      seen = v;
    }
    cv.notify_one();
  }
  void wait_for(std::uint64_t v) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return seen >= v; });
  }
};

// A plain worker thread with a job queue and a condition variable.
class CondvarWorker {
 public:
  CondvarWorker() : thread_([this] { loop(); }) {}
  ~CondvarWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    cv_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

// --- spawn and join ----------------------------------------------------------

Async<void> trivial(std::uint64_t* counter) {
  ++*counter;
  co_return;
}

void BM_SpawnJoin_Runtime(benchmark::State& state) {
  auto runtime = start_runtime();
  auto handle = runtime->handle();
  std::uint64_t counter = 0;
  for (auto _ : state) {
    auto task = handle.spawn(trivial(&counter));
    benchmark::DoNotOptimize(task.join_blocking(std::chrono::seconds(10)));
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SpawnJoin_Runtime)->UseRealTime();

void BM_SpawnJoin_ThreadPerJob(benchmark::State& state) {
  std::uint64_t counter = 0;
  for (auto _ : state) {
    std::thread t([&] { ++counter; });
    t.join();
  }
  benchmark::DoNotOptimize(counter);
}
BENCHMARK(BM_SpawnJoin_ThreadPerJob)->UseRealTime();

void BM_SpawnJoin_CondvarWorker(benchmark::State& state) {
  CondvarWorker worker;
  Ack ack;
  std::uint64_t n = 0;
  for (auto _ : state) {
    const std::uint64_t mine = ++n;
    worker.post([&ack, mine] { ack.set(mine); });
    ack.wait_for(mine);
  }
}
BENCHMARK(BM_SpawnJoin_CondvarWorker)->UseRealTime();

// --- one-shot round trip -----------------------------------------------------

Async<void> answer_requests(UnboundedReceiver<OneshotSender<std::uint64_t>> requests) {
  std::uint64_t n = 0;
  for (;;) {
    auto request = co_await requests.recv();
    if (!request) break;
    (void)std::move(*request).send(++n);
  }
}

void BM_OneshotTrip_Runtime(benchmark::State& state) {
  auto runtime = start_runtime();
  auto [requests, incoming] = unbounded_channel<OneshotSender<std::uint64_t>>();
  runtime->handle().spawn(answer_requests(std::move(incoming)));
  for (auto _ : state) {
    auto [tx, rx] = oneshot<std::uint64_t>();
    (void)requests.send(std::move(tx));
    benchmark::DoNotOptimize(rx.blocking_recv());
  }
}
BENCHMARK(BM_OneshotTrip_Runtime)->UseRealTime();

void BM_OneshotTrip_Condvar(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable request_cv;
  std::condition_variable answer_cv;
  std::uint64_t asked = 0;
  std::uint64_t answered = 0;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      request_cv.wait(lock, [&] { return stop || asked > answered; });
      if (stop) return;
      answered = asked;
      answer_cv.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock lock(mutex);
    ++asked;
    request_cv.notify_one();
    answer_cv.wait(lock, [&] { return answered == asked; });
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  request_cv.notify_one();
  worker.join();
}
BENCHMARK(BM_OneshotTrip_Condvar)->UseRealTime();

// --- watch publish to wake ---------------------------------------------------

Async<void> follow(WatchReceiver<std::uint64_t> rx, Ack* ack) {
  for (;;) {
    const bool more = co_await rx.changed();
    if (!more) break;
    ack->set(rx.get_and_update());
  }
}

void BM_WatchWake_Runtime(benchmark::State& state) {
  auto runtime = start_runtime();
  auto [tx, rx] = watch<std::uint64_t>(0);
  Ack ack;
  auto follower = runtime->handle().spawn(follow(std::move(rx), &ack));
  std::uint64_t n = 0;
  for (auto _ : state) {
    tx.send(++n);
    ack.wait_for(n);
  }
  follower.abort();
  (void)follower.join_blocking(std::chrono::seconds(10));
}
BENCHMARK(BM_WatchWake_Runtime)->UseRealTime();

void BM_WatchWake_Condvar(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t value = 0;
  bool stop = false;
  Ack ack;
  std::thread follower([&] {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || value != seen; });
      if (stop) return;
      seen = value;
      lock.unlock();
      ack.set(seen);
      lock.lock();
    }
  });
  std::uint64_t n = 0;
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      value = ++n;
    }
    changed.notify_one();
    ack.wait_for(n);
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  changed.notify_one();
  follower.join();
}
BENCHMARK(BM_WatchWake_Condvar)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tavrin::bench::run_with_ratios(argc, argv, [](const tavrin::bench::RatioReporter& times) {
    const struct {
      const char* ours;
      const char* peer;
      const char* what;
    } pairs[] = {
        {"BM_SpawnJoin_Runtime", "BM_SpawnJoin_ThreadPerJob", "spawn-join: kit / a thread per job"},
        {"BM_SpawnJoin_Runtime", "BM_SpawnJoin_CondvarWorker", "spawn-join: kit / condvar worker"},
        {"BM_OneshotTrip_Runtime", "BM_OneshotTrip_Condvar", "one-shot trip: kit / condvar"},
        {"BM_WatchWake_Runtime", "BM_WatchWake_Condvar", "watch wake: kit / condvar"},
    };
    for (const auto& pair : pairs) {
      const auto ours = times.time_of(pair.ours);
      const auto peer = times.time_of(pair.peer);
      if (!ours || !peer) continue;
      std::printf("%s time ratio = %.2f\n", pair.what, *ours / *peer);
    }
  });
}
