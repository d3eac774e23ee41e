#include "core/app-binding/account_runtime_wait.h"

#include <utility>

#include "core/client-protocol/deadline_stop.h"
#include "core/runtime/clock.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::app_binding::delivery {
namespace {

using WantedReceiver = runtime::WatchReceiver<std::optional<std::string>>;
using RootReceiver = runtime::WatchReceiver<RootState>;

// Both receivers live here, shared by the loop and the stop that watches the
// root state, so that they outlive every wait parked on them.
struct Subscriptions {
  WantedReceiver wanted;
  RootReceiver root;
};

// Holds once the root state has a version the loop has not read, or its
// publisher is gone.
class RootMovedStop final : public runtime::StopCondition {
 public:
  explicit RootMovedStop(std::shared_ptr<Subscriptions> subscriptions)
      : subscriptions_(std::move(subscriptions)) {}
  bool is_stopped() override {
    return fired_ || subscriptions_->root.has_changed() || subscriptions_->root.is_closed();
  }
  runtime::Async<void> wait_stopped() override {
    const bool newer = co_await subscriptions_->root.changed();
    closed_ = !newer;
    fired_ = true;
  }
  // Whether the root state's publisher is gone with nothing left to read.
  [[nodiscard]] bool closed() const {
    if (fired_) return closed_;
    return subscriptions_->root.is_closed() && !subscriptions_->root.has_changed();
  }

 private:
  std::shared_ptr<Subscriptions> subscriptions_;
  bool fired_ = false;
  bool closed_ = false;
};

runtime::Async<bool> wanted_changed(std::shared_ptr<Subscriptions> subscriptions) {
  const bool newer = co_await subscriptions->wanted.changed();
  co_return newer;
}

// Waits until either value has a version the loop has not read: true; false
// when a publisher is gone. Both race on this task's strand, so the stop and
// the work never touch the receivers at once.
runtime::Async<bool> either_changed(std::shared_ptr<Subscriptions> subscriptions) {
  auto root_moved = std::make_shared<RootMovedStop>(subscriptions);
  std::shared_ptr<runtime::StopCondition> stop = root_moved;
  runtime::Async<bool> wanted = wanted_changed(subscriptions);
  const std::optional<bool> wanted_moved = co_await runtime::race_stop(std::move(stop), std::move(wanted));
  if (wanted_moved) co_return *wanted_moved;
  co_return !root_moved->closed();
}

runtime::Async<AccountRuntimeWait> wait_for_account(std::shared_ptr<Subscriptions> subscriptions) {
  for (;;) {
    std::optional<std::string> wanted;
    {
      auto value = subscriptions->wanted.borrow_and_update();
      wanted = *value;
    }
    if (!wanted) co_return AccountRuntimeWait::NoAccount;
    bool ready = false;
    {
      auto value = subscriptions->root.borrow_and_update();
      ready = *value != nullptr && (*value)->account_id() == *wanted;
    }
    if (ready) co_return AccountRuntimeWait::Ready;
    const bool more = co_await either_changed(subscriptions);
    if (!more) co_return AccountRuntimeWait::NoAccount;
  }
}

}  // namespace

runtime::Async<AccountRuntimeWait> await_account_runtime(std::shared_ptr<const WantedAccountSource> wanted,
                                                         std::shared_ptr<const ClientRuntime> client) {
  auto wanted_receiver = wanted->subscribe_wanted_account();
  auto root_receiver = client->watch_root_state();
  const AccountRuntimeWait result =
      co_await await_account_runtime(std::move(wanted_receiver), std::move(root_receiver));
  co_return result;
}

runtime::Async<AccountRuntimeWait> await_account_runtime(WantedReceiver wanted, RootReceiver root) {
  auto subscriptions = std::make_shared<Subscriptions>(Subscriptions{std::move(wanted), std::move(root)});
  auto clock = runtime::RuntimeHandle::current().clock();
  const auto limit = clock->deadline_after(kAccountRuntimeWaitLimit);
  std::shared_ptr<runtime::StopCondition> stop =
      std::make_shared<client_protocol::DeadlineStop>(std::move(clock), limit);
  runtime::Async<AccountRuntimeWait> work = wait_for_account(std::move(subscriptions));
  const std::optional<AccountRuntimeWait> result = co_await runtime::race_stop(std::move(stop), std::move(work));
  if (!result) co_return AccountRuntimeWait::TimedOut;
  co_return *result;
}

}  // namespace tavrin::app_binding::delivery
