#pragma once

// `ScopeExecutor`, the one host of a signed-in account's scope machine
// (account_scope_machine.h): it serialises the scope's inputs under one lock,
// carries out the machine's effects (fetch and submission tasks, the one
// retry timer, writes of "account.state" and "account.submissions", events,
// waiters), publishes the scope's state, and at the end closes the scope:
// its participants end in the order they were attached, the queued writes
// reach the disk, the account's value stores give up their files, and the
// account folder (account deleted) or only its "cache" folder is removed,
// never following a link. The closing-done watch then holds true.
//
// The scope's end is also a stop condition (`end_condition`), so that every
// request of the account is raced against it.
//
// Any thread of the core's runtime may call every operation; tasks run in the
// given task set. Lock order: the scope lock, then the state watch's lock,
// then the events channel's. Participants' `end` runs in the closing task,
// outside the lock.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"
#include "core/client-protocol/account_scope_machine.h"
#include "core/client-protocol/account_scope_state.h"
#include "core/client-protocol/keyed_values.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

// Why a scope ends (the byte of the scope's End input).
enum class AccountCloseReason : std::uint8_t { signed_out = 0, deleted = 1, settling = 2 };

// What the account runtime lends the scope: the fetch of the account document
// and the sending of one profile submission.
class ScopeServices {
 public:
  struct Loaded {
    account_scope::AccountDocument document;
  };
  struct Failed {
    // The server's requested wait in seconds; 0 when none.
    double requested_wait = 0;
  };
  struct Refused {};
  using Fetched = std::variant<Loaded, Failed, Refused>;

  virtual ~ScopeServices() = default;
  [[nodiscard]] virtual runtime::Async<Fetched> fetch_account() = 0;
  [[nodiscard]] virtual runtime::Async<
      Expected<std::optional<account_scope::AccountDocument>, account_scope::SubmissionFailure>>
  send_submission(account_scope::Submission submission) = 0;
};

// Something that lives as long as the scope and ends with it.
class ScopeParticipant {
 public:
  virtual ~ScopeParticipant() = default;
  [[nodiscard]] virtual runtime::Async<void> end(AccountCloseReason reason) = 0;
};

namespace scope_event {
struct Accepted {
  account_scope::Submission submission;
};
struct Refused {
  account_scope::Submission submission;
  std::string code;
};
struct SubmissionsChanged {};
}  // namespace scope_event
using ScopeEvent = std::variant<scope_event::Accepted, scope_event::Refused, scope_event::SubmissionsChanged>;

struct ScopeSettings {
  std::string account_id;
  runtime::RuntimeHandle runtime;
  Tasks tasks;
  std::shared_ptr<RandomSource> random;
  std::shared_ptr<ScopeServices> services;
  // The account folder; none when the account runs without one.
  std::optional<std::filesystem::path> folder;
  // The account's values ("account.state", "account.submissions") and records.
  std::shared_ptr<storage::KeyedValues> values;
  std::shared_ptr<storage::KeyedValues> records;
  std::optional<runtime::UnboundedSender<ScopeEvent>> events;
};

// "account.state": {"user_id", "account_lineage"?, "account_rev", then the
// document's "entry", "onboarding", "market" and "character_room_id" when it
// has them}.
[[nodiscard]] json::JsonValue account_state_json(const account_scope::AccountDocument& document);
// A submission of "account.submissions", or none unless "kind" is one of the
// three kind names and "value" and "target" are texts.
[[nodiscard]] std::optional<account_scope::Submission> submission_from_json(const json::JsonValue& value);
// The queue of a stored "account.submissions": unreadable elements skipped;
// anything but an array is empty.
[[nodiscard]] std::vector<account_scope::Submission> submissions_from_json(const std::optional<json::JsonValue>& value);

class ScopeExecutor;
struct AccountApiTransportSettings;

// Ties an account API transport to a scope: its requests stop when the scope
// ends, and a "desktop_not_allowed" refusal reaches the scope. Neither keeps
// the scope alive.
void bind_transport_to_scope(AccountApiTransportSettings& settings, const std::shared_ptr<ScopeExecutor>& scope);

// Reads an account answer out of an answer body and hands it to the scope
// while its executor exists (the scope adopts it only when it is this
// account's and newer). True when the scope took it as newer; an unreadable
// body or a gone scope adopts nothing and reports nothing.
bool adopt_account_answer(std::span<const std::uint8_t> body, const std::weak_ptr<ScopeExecutor>& scope);

class ScopeExecutor : public std::enable_shared_from_this<ScopeExecutor> {
 public:
  // The state phase published after the scope ended.
  static constexpr std::uint8_t kEndedPhase = 3;

  // An open scope; a restored submission queue starts sending at `start`.
  [[nodiscard]] static std::shared_ptr<ScopeExecutor> create(ScopeSettings settings);

  // Runs one input under the lock, after collecting the scope's finished
  // tasks. Never from a task of the scope's own set (`submit_from_task`).
  void submit(account_scope::ScopeInput input);
  // Runs one input under the lock without collecting finished tasks: the
  // form for callers that may be running inside one of the scope's tasks.
  void submit_from_task(account_scope::ScopeInput input);
  // Starts loading the account document.
  void start();
  // Adopts a document that another answer carried; true when it was newer.
  bool run_input(account_scope::AccountDocument document);
  // One fetch pass: the document, or none (the scope ended or the pass gave
  // up).
  [[nodiscard]] runtime::Async<std::optional<account_scope::AccountDocument>> fetch_and_wait();
  // Waits until the queued submission of `kind` finished: ok, ended (the scope
  // ended first) or failed with its code; ok at once when none is queued.
  [[nodiscard]] runtime::Async<account_scope::KindWaiterResult> await_submission(account_scope::SubmissionKind kind);
  // Appends a participant while the scope is open; after its end the
  // participant is released without being called.
  void attach(std::shared_ptr<ScopeParticipant> participant);
  [[nodiscard]] bool has_ended() const;
  // Ends the scope; `closed` holds true once the closing ran.
  void end(AccountCloseReason reason);

  [[nodiscard]] runtime::WatchReceiver<AccountScopeState> state() const { return state_.subscribe(); }
  [[nodiscard]] runtime::WatchReceiver<bool> closed() const { return closed_.subscribe(); }
  // Holds once the scope ended (or the executor is gone).
  [[nodiscard]] std::shared_ptr<runtime::StopCondition> end_condition() const;
  // Submits the desktop refusal while the executor exists (an ended scope
  // ignores it); for the account API transport's refusal report, which runs
  // inside whatever task sent the request, the scope's own included.
  [[nodiscard]] std::function<void()> desktop_not_allowed_reporter();
  // True once an answer refused this desktop the account.
  [[nodiscard]] bool desktop_refused() const;
  // The account folder's "cache" folder.
  [[nodiscard]] std::optional<std::filesystem::path> cache_folder() const;

  struct Private;
  ScopeExecutor(const Private&, ScopeSettings settings);

 private:
  struct Write {
    std::string key;
    std::optional<json::JsonValue> value;
  };
  struct Flush {
    runtime::OneshotSender<bool> done;
  };
  using PersistRequest = std::variant<Write, Flush>;

  void step_locked(const account_scope::ScopeInput& input, bool* changed);
  void publish_locked();
  void send_event(ScopeEvent event);
  void queue_write(PersistRequest request);

  static runtime::Async<void> writer(std::shared_ptr<storage::KeyedValues> values,
                                     runtime::UnboundedReceiver<PersistRequest> requests);
  static runtime::Async<void> fetch_task(std::weak_ptr<ScopeExecutor> weak, std::shared_ptr<ScopeServices> services,
                                         std::uint64_t token);
  static runtime::Async<void> submission_task(std::weak_ptr<ScopeExecutor> weak,
                                              std::shared_ptr<ScopeServices> services,
                                              account_scope::Submission submission, std::uint64_t token);
  static runtime::Async<void> retry_timer(std::weak_ptr<ScopeExecutor> weak, double delay, std::uint64_t id);
  static runtime::Async<void> close_scope(std::shared_ptr<ScopeExecutor> self,
                                          std::vector<std::shared_ptr<ScopeParticipant>> participants,
                                          AccountCloseReason reason);

  const ScopeSettings settings_;
  runtime::WatchSender<AccountScopeState> state_;
  runtime::WatchSender<bool> closed_;
  std::optional<runtime::UnboundedSender<PersistRequest>> writes_;

  mutable std::mutex mutex_;
  account_scope::AccountScopeMachine machine_;                                         // guarded by mutex_
  std::vector<std::shared_ptr<ScopeParticipant>> participants_;                        // guarded by mutex_
  std::map<std::uint64_t, runtime::OneshotSender<std::optional<account_scope::AccountDocument>>>
      document_waiters_;                                                               // guarded by mutex_
  std::uint64_t pass_number_ = 0;                                                      // guarded by mutex_
  std::map<std::uint64_t, runtime::OneshotSender<account_scope::KindWaiterResult>> kind_waiters_;  // guarded by mutex_
  std::uint64_t kind_waiter_number_ = 0;                                               // guarded by mutex_
  std::optional<std::pair<std::uint64_t, runtime::AbortHandle>> retry_;               // guarded by mutex_
  std::uint64_t timer_counter_ = 0;                                                    // guarded by mutex_
  // Fetch and submission tasks, aborted when the scope ends.
  std::vector<runtime::AbortHandle> work_;                                             // guarded by mutex_

  std::mutex events_mutex_;
  std::optional<runtime::UnboundedSender<ScopeEvent>> events_;  // guarded by events_mutex_
};

}  // namespace tavrin::client_protocol
