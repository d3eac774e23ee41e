#include "platform/hosts/time_change.h"

#include <glib-unix.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "core/base/diagnostic_log.h"

namespace tavrin::platform::hosts {

struct TimeChangeSource {
  static gboolean dispatch(gint, GIOCondition, gpointer self) {
    return static_cast<TimeChangeWatcher*>(self)->readable() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
};

Expected<std::unique_ptr<TimeChangeWatcher>> TimeChangeWatcher::start(std::function<void()> changed) {
  const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return fail("unavailable", std::string("clock change timer: ") + std::strerror(errno));
  std::unique_ptr<TimeChangeWatcher> w(new TimeChangeWatcher(fd, std::move(changed)));
  if (!w->arm()) return fail("unavailable", std::string("clock change timer: ") + std::strerror(errno));
  w->source_ = g_unix_fd_add(fd, G_IO_IN, &TimeChangeSource::dispatch, w.get());
  return w;
}

TimeChangeWatcher::TimeChangeWatcher(int fd, std::function<void()> changed) : fd_(fd), changed_(std::move(changed)) {}

TimeChangeWatcher::~TimeChangeWatcher() {
  if (source_) g_source_remove(source_);
  if (fd_ >= 0) ::close(fd_);
}

bool TimeChangeWatcher::arm() const {
  // An absolute expiry far ahead: the timer never runs out, it is only
  // cancelled when the clock is set.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  itimerspec expiry{};
  expiry.it_value.tv_sec = now.tv_sec + 10L * 365 * 24 * 3600;
  return ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &expiry, nullptr) == 0;
}

bool TimeChangeWatcher::readable() {
  std::uint64_t expirations = 0;
  const ssize_t n = ::read(fd_, &expirations, sizeof expirations);
  if (n < 0 && errno == EAGAIN) return true;
  const bool set = n < 0 && errno == ECANCELED;
  if (!arm()) {
    diagnostic_log::log("platform", std::string("clock change timer: arming again failed: ") + std::strerror(errno));
    source_ = 0;
    return false;
  }
  if (!set) return true;
  ++heard_;
  // A GLib callback is an entry: nothing thrown may unwind through it. The
  // handler may end the watcher, so nothing of it is touched afterwards.
  try {
    if (auto changed = changed_) changed();
  } catch (const std::exception& e) {
    diagnostic_log::log("platform", std::string("clock change: the handler failed: ") + e.what());
  } catch (...) {
    diagnostic_log::log("platform", "clock change: the handler failed");
  }
  return true;
}

}  // namespace tavrin::platform::hosts
