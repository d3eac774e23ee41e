#pragma once

// Keeping the open account runtime in line with the wanted account, and
// closing it.
//
// - `settle_account` closes the open account runtime when it is not the
//   wanted one, removes the cached data of accounts that are no longer
//   wanted, and opens and publishes the wanted account's runtime. Nothing is
//   settled while an account deletion is under way or awaits its
//   acknowledgement.
// - `follow_wanted_account` settles after every change of the wanted
//   account, under the runtime's account transition lock.
// - `close_current_account` takes the current account runtime out of the
//   runtime and winds it down in a fixed order with bounded waits: the call
//   session's end (at most 1.5 s), the session record and driver, the
//   deletion state, the session room, the account scope (its close waits at
//   most 1.5 s), the account's tasks and seats, the chat mirror session's
//   thread and its withdrawals (at most 1.5 s; the rest are aborted and
//   counted).
// - `AccountDeletion` moves the deletion state and runs the last step of
//   every deletion.
//
// Callers hold the account transition lock around a close, a settle or a
// deletion step (the follower takes it itself). Runs on the core's runtime;
// file removals run on its blocking pool.

#include <cstdint>
#include <memory>
#include <variant>

#include "core/client-protocol/client_runtime.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol::client_runtime {

// The close reasons: 0 sign-out, 1 the account was deleted, 2 settling.
inline constexpr std::uint8_t kCloseSignedOut = 0;
inline constexpr std::uint8_t kCloseDeleted = 1;
inline constexpr std::uint8_t kCloseSettling = 2;

// The longest wait for the account scope's close.
inline constexpr double kScopeCloseLimit = 1.5;
// The longest waits for the call session to settle after its end input, and
// for the chat mirror session's withdrawals.
inline constexpr double kCallEndLimit = 1.5;
inline constexpr double kWithdrawalsLimit = 1.5;

// Returns the number of the chat mirror session's withdrawals that had not
// ended in time (they are aborted).
[[nodiscard]] runtime::Async<std::uint64_t> close_current_account(std::shared_ptr<RuntimeShared> shared,
                                                                  std::uint8_t reason);
[[nodiscard]] runtime::Async<void> settle_account(std::shared_ptr<RuntimeShared> shared);
// Stops the account's event stream and its action client (a close and the
// runtime's stop both do it first).
void stop_account_clients(const std::shared_ptr<const AccountParts>& parts);
// Submits the call session's end input and waits at most 1.5 s for the
// session to settle: true when it settled in time.
[[nodiscard]] runtime::Async<bool> end_call_session(std::shared_ptr<call_session::CallSessionHandle> call);
// Stops the account's chat mirror session (its thread joined), then drains
// its withdrawals within 1.5 s: the number aborted.
[[nodiscard]] runtime::Async<std::uint64_t> stop_mirror_session(std::shared_ptr<const AccountParts> parts);
// Runs until the wanted-account watch closes or the runtime is gone.
[[nodiscard]] runtime::Async<void> follow_wanted_account(std::weak_ptr<RuntimeShared> shared);

class AccountDeletion {
 public:
  // Refusals of `begin`.
  static constexpr std::uint8_t kBusy = 3;
  static constexpr std::uint8_t kNoAccount = 4;

  // Marks a deletion as under way (state 0) and returns the current account;
  // a session in the record is ended and kept deferred. Refuses with busy
  // while another deletion state is set, and with no account when none is
  // current; a refusal changes nothing.
  [[nodiscard]] static std::variant<SharedAccount, std::uint8_t> begin(RuntimeShared& shared);
  // Publishes 1 (deleted) or 2 (failed, awaiting acknowledgement).
  static void set_state(RuntimeShared& shared, std::uint8_t state);
  static void clear_state(RuntimeShared& shared);
  // The last step of every deletion outcome: clears the state, settles
  // (unless a new deletion began meanwhile) and begins a deferred session
  // again.
  [[nodiscard]] static runtime::Async<void> run(std::shared_ptr<RuntimeShared> shared);
};

}  // namespace tavrin::client_protocol::client_runtime
