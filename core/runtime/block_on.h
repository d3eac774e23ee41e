#pragma once

// Runs a coroutine as a task of `runtime` and blocks the calling plain thread
// (never a runtime worker) until it ends: the bridge from a thread without a
// runtime (the UI thread, a test) into asynchronous code. Yields the
// coroutine's value, or nothing when the task was aborted (for example by the
// runtime's shutdown).

#include <optional>
#include <type_traits>
#include <utility>

#include "core/runtime/async.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"

namespace tavrin::runtime {

namespace detail {
template <class T>
Async<void> run_and_answer(Async<T> work, OneshotSender<T> answer) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(work);
  } else {
    (void)std::move(answer).send(co_await std::move(work));
  }
}
}  // namespace detail

template <class T>
std::optional<T> block_on(const RuntimeHandle& runtime, Async<T> work) {
  auto [sender, receiver] = oneshot<T>();
  runtime.spawn(detail::run_and_answer<T>(std::move(work), std::move(sender)));
  return receiver.blocking_recv();
}

inline bool block_on(const RuntimeHandle& runtime, Async<void> work) {
  auto task = runtime.spawn(std::move(work));
  detail::check_not_on_runtime_worker("block_on");
  auto end = task.join_blocking(std::chrono::hours(24 * 365));
  return end && *end == TaskEnd::completed;
}

}  // namespace tavrin::runtime
