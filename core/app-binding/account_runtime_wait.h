#pragma once

// The account runtime wait: waits at most 2 seconds, on the clock of the
// calling task's runtime, until the backend client's runtime carries the
// account that the app core is signed in with.
//
// Answers `Ready` when the runtime's root state (the account runtime it
// carries, `ClientRuntime::watch_root_state`) has the wanted account id
// (byte for byte), `NoAccount` when no account is wanted or a watched value's
// publisher is gone (even both at once), `TimedOut` when the limit passes
// first. Never fails. It holds only its two subscriptions and its timer;
// dropping (aborting) it cancels it. Each watch's read lock is held only while
// the account id is compared or copied, never across a suspension.
//
// Runs as (part of) a task on a runtime; callers are the root owner and the
// client runtime.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/app-binding/client_runtime.h"
#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::app_binding::delivery {

enum class AccountRuntimeWait : std::uint8_t { Ready, NoAccount, TimedOut };

inline constexpr std::chrono::seconds kAccountRuntimeWaitLimit{2};

// The app core's shared state, as the wait reads it: the account the app core
// is signed in with, none when it wants none.
// TODO: the app core's shared state implements this over its own watch.
class WantedAccountSource {
 public:
  virtual ~WantedAccountSource() = default;
  [[nodiscard]] virtual runtime::WatchReceiver<std::optional<std::string>> subscribe_wanted_account() const = 0;
};

// Subscribes to both values and waits on the two receivers below.
runtime::Async<AccountRuntimeWait> await_account_runtime(std::shared_ptr<const WantedAccountSource> wanted,
                                                         std::shared_ptr<const ClientRuntime> client);

// The wait over receivers already subscribed.
runtime::Async<AccountRuntimeWait> await_account_runtime(
    runtime::WatchReceiver<std::optional<std::string>> wanted,
    runtime::WatchReceiver<RootState> root);

}  // namespace tavrin::app_binding::delivery
