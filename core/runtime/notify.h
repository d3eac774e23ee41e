#pragma once

// Notify: wakes waiting tasks without carrying a value. `notify_one` wakes the
// longest waiter, or, when nobody waits, leaves one permit that the next
// `notified` consumes at once (permits do not add up). `notify_waiters` wakes
// everybody waiting now and leaves no permit. Shared by reference counting;
// any thread may notify.

#include <cstddef>
#include <memory>

#include "core/runtime/async.h"

namespace tavrin::runtime {

class Notify {
 public:
  Notify();

  void notify_one() const;
  void notify_waiters() const;
  // Honours cancellation.
  [[nodiscard]] Async<void> notified() const;
  // Tasks waiting now (diagnostics and tests).
  [[nodiscard]] std::size_t waiting() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavrin::runtime
