#pragma once

// A one-way stop flag shared by an owner and the blocking jobs that do its
// file work. Each guarded file step runs inside `run_unless_stopped`, under
// the flag's lock; once `stop` has returned, no guarded step is running and
// none will start. A refused step releases everything it was given (an open
// file handle is closed, buffers are freed) without running.
//
// Guarded steps block their thread, so they run only on the blocking pool
// (through `run_blocking`), never on a runtime worker. `stop` may wait for at
// most the one guarded step in progress. Copies share the flag; any thread.

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrin::client_protocol {

class StopFlag {
 public:
  StopFlag() : state_(std::make_shared<State>()) {}

  // Runs `step` under the flag's lock unless the flag is stopped. Yields the
  // step's result, or nothing when stopped; a step returning void yields
  // whether it ran.
  template <class F>
  auto run_unless_stopped(F step) const
      -> std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, bool,
                            std::optional<std::invoke_result_t<F&>>> {
    using R = std::invoke_result_t<F&>;
    std::unique_lock lock(state_->mutex);
    if (state_->stopped) {
      // Released at once, still under the lock.
      { [[maybe_unused]] F released = std::move(step); }
      if constexpr (std::is_void_v<R>) {
        return false;
      } else {
        return std::nullopt;
      }
    }
    if constexpr (std::is_void_v<R>) {
      step();
      return true;
    } else {
      return std::optional<R>(step());
    }
  }

  // Marks the flag stopped, after the guarded step in progress (if any).
  void stop() const {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }

  [[nodiscard]] bool is_stopped() const {
    std::lock_guard lock(state_->mutex);
    return state_->stopped;
  }

 private:
  struct State {
    std::mutex mutex;
    bool stopped = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace tavrin::client_protocol
