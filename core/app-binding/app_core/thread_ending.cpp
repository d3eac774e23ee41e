#include "core/app-binding/app_core/thread_ending.h"

#include <algorithm>

#include "core/runtime/clock.h"

namespace tavrin::app_core {

using namespace std::chrono_literals;

ThreadEnding::ThreadEnding(std::string name) : name_(std::move(name)) {}

void ThreadEnding::mark_ended() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  ended_cv_.notify_all();
}

bool ThreadEnding::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::optional<std::string> ThreadEnding::wait_until(const runtime::Clock& clock, TimePoint deadline) const {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (ended_) return std::nullopt;
    const auto now = clock.now();
    if (now >= deadline) return name_;
    const auto slice = std::min<std::chrono::nanoseconds>(deadline - now, 10ms);
    ended_cv_.wait_for(lock, slice);
  }
}

}  // namespace tavrin::app_core
