#pragma once

// The single writer of an account's session values: every part of the core
// that learns something new about the session hands it a change; the holder
// builds the new values from the current ones, publishes them on its watch
// channel only when they differ field by field, and then tells its watchers,
// in registration order, exactly once per effective change.
//
// The values record, its changes and the rule that applies a change belong to
// the client runtime; the holder takes them as type parameters and the rule as
// a function (`Values` needs field-by-field `==`).
//
// Any thread. One holder lock serialises applies and registrations, so
// watchers see the changes one at a time in the order they were applied, and
// a new watcher's first call (the values at its registration) is followed by
// every later change. Watchers are called under the holder lock and must not
// apply a change or register a watcher from inside `changed`. Readers of the
// channel never wait for watchers: its own lock is held only while a change is
// built, compared and stored.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

template <class Values, class Change, class Note>
class SessionValuesHolder {
 public:
  using Shared = std::shared_ptr<const Values>;
  // Builds the new values from the current ones and one change.
  using ApplyChange = std::function<Values(const Values&, const Change&)>;

  class Watcher {
   public:
    virtual ~Watcher() = default;
    // The current values and the note of the change; no note at registration.
    virtual void changed(const Shared& values, const std::optional<Note>& note) = 0;
  };

  SessionValuesHolder(Values initial, ApplyChange apply_change)
      : apply_change_(std::move(apply_change)), values_(std::make_shared<const Values>(std::move(initial))) {}

  // Applies one change; when the values changed, every watcher hears of it.
  void apply(const Change& change, std::optional<Note> note = std::nullopt) {
    std::lock_guard lock(mutex_);
    const bool changed = values_.send_if_modified([&](Shared& current) {
      Values next = apply_change_(*current, change);
      if (next == *current) return false;
      current = std::make_shared<const Values>(std::move(next));
      return true;
    });
    if (!changed) return;
    const Shared now = current();
    for (const auto& watcher : watchers_) watcher->changed(now, note);
  }

  // Calls the watcher at once with the current values and no note, then keeps
  // it for good.
  void watch(std::shared_ptr<Watcher> watcher) {
    std::lock_guard lock(mutex_);
    watcher->changed(current(), std::nullopt);
    watchers_.push_back(std::move(watcher));
  }

  // The current values, read without the holder lock.
  [[nodiscard]] Shared current() const { return *values_.borrow(); }
  // A receiver of the published values, at the current version.
  [[nodiscard]] runtime::WatchReceiver<Shared> subscribe() const { return values_.subscribe(); }

 private:
  const ApplyChange apply_change_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<Watcher>> watchers_;
  runtime::WatchSender<Shared> values_;
};

}  // namespace tavrin::client_protocol
