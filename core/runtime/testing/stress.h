#pragma once

// Support for the kit's contention tests: many tasks on many workers for a
// fixed number of cycles. A lost wake-up shows as a task that never ends; the
// helpers turn it into a failure after a generous real-time bound instead of
// a hung test binary. The bound is a hang detector only: a passing run ends
// long before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/runtime/runtime.h"

namespace tavrin::runtime::testing {

inline constexpr std::chrono::seconds kHangBound{60};

inline std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = deadline - std::chrono::steady_clock::now();
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                  std::chrono::milliseconds::zero());
}

// Waits until every task completed. A task still running at the bound fails
// the test, and every task is aborted so that the runtime can stop.
inline void expect_all_complete(const std::vector<TaskHandle>& tasks, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  for (const auto& task : tasks) {
    auto end = task.join_blocking(time_left(deadline));
    if (!end) {
      ADD_FAILURE() << what << ": a task was still waiting after " << kHangBound.count()
                    << " s (a lost wake-up)";
      for (const auto& t : tasks) t.abort();
      for (const auto& t : tasks) (void)t.join_blocking(kHangBound);
      return;
    }
    EXPECT_EQ(*end, TaskEnd::completed) << what;
  }
}

// Yields the test thread until `condition` holds or the bound passes; false
// (and a failure) when it never held.
template <class F>
bool spin_until_bounded(F condition, const char* what) {
  const auto deadline = std::chrono::steady_clock::now() + kHangBound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << what << ": the condition did not hold after " << kHangBound.count() << " s";
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

}  // namespace tavrin::runtime::testing
