#pragma once

// Hears the wall clock being set (by the user, a time daemon or a jump of
// the clock): a timerfd on CLOCK_REALTIME, armed far ahead with
// TFD_TIMER_CANCEL_ON_SET, is cancelled by every set of the clock. The
// watcher reports each set on the GLib main context of the thread that made
// it and arms again.
//
// Drawing thread only.

#include <functional>
#include <memory>

#include "core/base/expected.h"

namespace tavrin::platform::hosts {

class TimeChangeWatcher {
 public:
  // Failure "unavailable" when the timer cannot be made or armed.
  [[nodiscard]] static Expected<std::unique_ptr<TimeChangeWatcher>> start(std::function<void()> changed);
  ~TimeChangeWatcher();
  TimeChangeWatcher(const TimeChangeWatcher&) = delete;
  TimeChangeWatcher& operator=(const TimeChangeWatcher&) = delete;

  // How many sets of the clock were heard.
  [[nodiscard]] int changes_heard() const { return heard_; }

 private:
  TimeChangeWatcher(int fd, std::function<void()> changed);
  [[nodiscard]] bool arm() const;
  // Reads the timer when it woke; false when watching ended.
  bool readable();
  friend struct TimeChangeSource;
  int fd_ = -1;
  unsigned source_ = 0;
  int heard_ = 0;
  std::function<void()> changed_;
};

}  // namespace tavrin::platform::hosts
