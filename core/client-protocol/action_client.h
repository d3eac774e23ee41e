#pragma once

// `ActionClient` performs account actions for one signed-in account: each
// gets a fresh action id, is posted to "api/actions", retried on passing
// failures, followed through the account's "action" events and, after its
// deadline, queried once; the caller of `perform` gets exactly one final
// result. The state is the pure action machine (action_machine.h), stepped
// under the client's mutex; its effects (posts, queries, timers, completions)
// are carried out under the same lock, and playout listeners are called after
// it is released. All pending actions together count as one request in
// flight.
//
// Account operations (operations of account_operations.h) are sent by
// `perform_operation` through the account API transport.
//
// Any thread may call `perform`, `perform_operation` and `submit`; request and
// timer tasks run on the given runtime in the given task set and come back
// only through `submit`, tied to their action by the action id, the attempt
// number and the timer serial.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/account_operations.h"
#include "core/client-protocol/action_machine.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/request_admission.h"
#include "core/client-protocol/scope_executor.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

struct ActionPost {
  Expected<std::vector<std::uint8_t>, ApiError> body;
  // The answer's Retry-After in seconds; 0 when none or unreadable.
  double retry_after = 0;
};

// How actions reach the backend.
class ActionTransport {
 public:
  virtual ~ActionTransport() = default;
  // Posts the action once: the 2xx body or the answer's error.
  [[nodiscard]] virtual runtime::Async<ActionPost> send_action(std::string id, std::string kind,
                                                               json::JsonObject payload) = 0;
  // Asks for the action's status once.
  [[nodiscard]] virtual runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> query_action(
      std::string id) = 0;
};

// POST "api/actions" {"action_id", "kind", "payload", "in_call"} and GET
// "api/actions/<id>" through the account API transport, under the
// "account_document" bound.
class AccountActionTransport final : public ActionTransport {
 public:
  AccountActionTransport(std::shared_ptr<const AccountApiTransport> transport, std::function<bool()> in_call)
      : transport_(std::move(transport)), in_call_(std::move(in_call)) {}
  runtime::Async<ActionPost> send_action(std::string id, std::string kind, json::JsonObject payload) override;
  runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> query_action(std::string id) override;

 private:
  std::shared_ptr<const AccountApiTransport> transport_;
  std::function<bool()> in_call_;
};

// Hears the playout time of an action's speech; called outside the client's
// lock.
class PlayoutListener {
 public:
  virtual ~PlayoutListener() = default;
  virtual void playout(double seconds) = 0;
};

class ActionClient : public std::enable_shared_from_this<ActionClient> {
 public:
  [[nodiscard]] static std::shared_ptr<ActionClient> create(runtime::RuntimeHandle runtime, Tasks tasks,
                                                            std::shared_ptr<RandomSource> random,
                                                            std::shared_ptr<ActionTransport> transport,
                                                            std::shared_ptr<Outgoing> outgoing);

  // Performs one action; its final result ("cancelled" when the client
  // closed first).
  [[nodiscard]] runtime::Async<ActionResult> perform(AccountActionKind kind,
                                                     std::shared_ptr<PlayoutListener> listener);
  // Runs one input: the account runtime hands in "action" events (Event),
  // stream reconnects (Resync) and its stop (Close).
  void submit(ActionInput input);

  struct Private;
  ActionClient(const Private&, runtime::RuntimeHandle runtime, Tasks tasks, std::shared_ptr<RandomSource> random,
               std::shared_ptr<ActionTransport> transport, std::shared_ptr<Outgoing> outgoing);

 private:
  using Playouts = std::vector<std::pair<std::shared_ptr<PlayoutListener>, double>>;
  struct Waiter {
    runtime::OneshotSender<ActionResult> sender;
    std::shared_ptr<PlayoutListener> listener;
  };
  struct Timer {
    std::uint64_t serial = 0;
    std::optional<runtime::AbortHandle> task;
  };

  Playouts run_locked(ActionInput input);
  static void deliver(Playouts playouts);
  static runtime::Async<void> send_task(std::weak_ptr<ActionClient> weak, std::shared_ptr<ActionTransport> transport,
                                        action_effect::Send send);
  static runtime::Async<void> query_task(std::weak_ptr<ActionClient> weak,
                                         std::shared_ptr<ActionTransport> transport, action_effect::Query query);
  static runtime::Async<void> timer_task(std::weak_ptr<ActionClient> weak, ActionTimer timer, std::string id,
                                         std::uint64_t serial, double delay);

  const runtime::RuntimeHandle runtime_;
  const Tasks tasks_;
  const std::shared_ptr<RandomSource> random_;
  const std::shared_ptr<ActionTransport> transport_;
  const std::shared_ptr<Outgoing> outgoing_;

  std::mutex mutex_;
  ActionState state_;                                           // guarded by mutex_
  std::map<std::string, Waiter> waiters_;                       // guarded by mutex_
  std::map<std::pair<ActionTimer, std::string>, Timer> timers_;  // guarded by mutex_
  std::uint64_t timer_serial_ = 0;                              // guarded by mutex_
  std::vector<runtime::AbortHandle> requests_;                  // guarded by mutex_
  bool in_flight_ = false;                                      // guarded by mutex_
};

// What follows a successful account operation: the account answer it
// carried goes to the account's scope, a profile update and an avatar removal
// reach the session values, a completed onboarding refreshes the relations.
// Each part may be left empty.
struct OperationFollowUp {
  std::weak_ptr<ScopeExecutor> scope;
  // The profile-update change with the fields that were sent.
  std::function<void(const json::JsonObject& fields)> profile_updated;
  // The avatar-removal change.
  std::function<void()> avatar_removed;
  // Refreshes every relation list.
  std::function<void()> refresh_relations;
};

// Sends one account operation through the account API transport and reads
// its answer by the operation's group: an action answer (bubbles), or a
// non-empty JSON object handed back (the rest). The account operations (not
// the vault ones) hand their answer to the scope for adoption; then the
// follow-up of the operation runs. An operation without a request fails with
// "invalid_params" and sends nothing.
[[nodiscard]] runtime::Async<ActionResult> perform_operation(std::shared_ptr<const AccountApiTransport> transport,
                                                             AccountOperation operation,
                                                             OperationFollowUp follow_up = {});

}  // namespace tavrin::client_protocol
