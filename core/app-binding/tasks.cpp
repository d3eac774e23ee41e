#include "core/app-binding/tasks.h"

#include <utility>

namespace tavrin::app_binding {

namespace {

// Counts one task as live from its spawn until its frame is destroyed: when
// it ran to its end, was aborted, or was dropped unstarted by a runtime that
// was shutting down. It travels as a coroutine parameter, which lives exactly
// as long as the frame.
class LiveMark {
 public:
  explicit LiveMark(std::shared_ptr<std::atomic<std::size_t>> live) : live_(std::move(live)) { live_->fetch_add(1); }
  LiveMark(LiveMark&& other) noexcept = default;
  LiveMark& operator=(LiveMark&&) = delete;
  ~LiveMark() {
    if (live_) live_->fetch_sub(1);
  }

 private:
  std::shared_ptr<std::atomic<std::size_t>> live_;
};

Async<void> counted(LiveMark mark, Async<void> work) {
  (void)mark;
  co_await std::move(work);
}

Async<void> until_scope_ends(std::shared_ptr<runtime::StopCondition> stop, Async<void> work) {
  // Whichever side wins, the task ends.
  (void)co_await runtime::race_stop(std::move(stop), std::move(work));
}

}  // namespace

bool ScopeStop::is_stopped() {
  if (!receiver_.borrow_and_update()->is_live()) return true;
  return receiver_.is_closed();
}

Async<void> ScopeStop::wait_stopped() {
  for (;;) {
    if (is_stopped()) break;
    const bool more = co_await receiver_.changed();
    if (!more) break;  // the publisher is gone: the scope was dropped
  }
}

Async<void> wait_for_stop(ScopeReceiver receiver) {
  ScopeStop stop(std::move(receiver));
  co_await stop.wait_stopped();
}

Tasks::Tasks(runtime::RuntimeHandle binding_runtime) : runtime_(std::move(binding_runtime)) {}

runtime::AbortHandle Tasks::spawn(Async<void> work) const {
  return set_.spawn(runtime_, counted(LiveMark(live_), std::move(work)));
}

runtime::AbortHandle Tasks::spawn_until_stop(const ScopeReceiver& scope, Async<void> work) const {
  std::shared_ptr<runtime::StopCondition> stop = std::make_shared<ScopeStop>(scope);
  return set_.spawn(runtime_, counted(LiveMark(live_), until_scope_ends(std::move(stop), std::move(work))));
}

}  // namespace tavrin::app_binding
