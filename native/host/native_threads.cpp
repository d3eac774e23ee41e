#include "native/host/native_threads.h"

#include <system_error>
#include <thread>

#include "core/base/diagnostic_log.h"
#include "core/base/thread_name.h"

namespace tavrin::native_host {

Expected<std::shared_ptr<app_core::ThreadEnding>> start_named_thread(std::string name, std::function<void()> body) {
  auto ending = std::make_shared<app_core::ThreadEnding>(name);
  try {
    std::thread([ending, name = std::move(name), body = std::move(body)] {
      base::set_current_thread_name(name);
      body();
      ending->mark_ended();
    }).detach();
  } catch (const std::system_error& error) {
    return fail("native", error.what());
  }
  return ending;
}

// The last handle closes the sender: the thread runs what is queued, then
// leaves its loop.
Worker::~Worker() {
  std::lock_guard lock(state_->mutex);
  state_->open = false;
  state_->wake.notify_one();
}

Expected<std::shared_ptr<Worker>> Worker::start(std::string name) {
  auto state = std::make_shared<State>();
  state->ending = std::make_shared<app_core::ThreadEnding>(std::move(name));
  try {
    // The thread holds the state, not the worker: the worker's last handle
    // going ends the thread.
    std::thread([state] {
      base::set_current_thread_name(state->ending->name());
      run(*state);
    }).detach();
  } catch (const std::system_error& error) {
    return fail("native", error.what());
  }
  return std::shared_ptr<Worker>(new Worker(std::move(state)));
}

void Worker::run(State& state) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(state.mutex);
      state.wake.wait(lock, [&state] { return !state.jobs.empty() || !state.open; });
      if (state.ending_flag.load() || state.jobs.empty()) break;
      job = std::move(state.jobs.front());
      state.jobs.pop_front();
    }
    // A job received after ending began is never run.
    if (state.ending_flag.load()) break;
    job();
  }
  {
    std::lock_guard lock(state.mutex);
    state.jobs.clear();
  }
  state.ending->mark_ended();
}

bool Worker::post(Job job) {
  std::lock_guard lock(state_->mutex);
  if (!state_->open) return false;
  state_->jobs.push_back(std::move(job));
  state_->wake.notify_one();
  return true;
}

bool Worker::end() {
  std::lock_guard lock(state_->mutex);
  if (!state_->open) return false;
  state_->ending_flag.store(true);
  state_->open = false;
  state_->wake.notify_one();
  return true;
}

std::size_t wait_for_native_threads(const std::vector<std::shared_ptr<app_core::ThreadEnding>>& threads,
                                    const runtime::Clock& clock, app_core::ThreadEnding::TimePoint deadline) {
  std::size_t left = 0;
  for (const auto& thread : threads) {
    if (!thread) continue;
    if (auto name = thread->wait_until(clock, deadline)) {
      diagnostic_log::log("native", "thread left name=" + *name);
      ++left;
    }
  }
  diagnostic_log::log("native", "stopped threads_left=" + std::to_string(left));
  return left;
}

}  // namespace tavrin::native_host
