#pragma once

// The account scope machine: while an account is signed in it keeps the
// account document (fetched in token-stamped passes, or pushed with answers)
// and the queue of profile edits still to reach the backend, sent one at a
// time, front first. Pure: it performs no I/O; the scope's executor feeds one
// input at a time with a jitter factor drawn for it and carries out the
// returned effects in order (fetch and send tasks, the one retry timer, the
// "account.state" and "account.submissions" values, waiters, participants).
//
// Owner: the scope executor, under its lock.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/retry_schedule.h"

namespace tavrin::client_protocol::account_scope {

// The account document as far as the machine reads it.
struct AccountDocument {
  std::string account_id;
  std::optional<std::uint64_t> epoch;
  std::uint64_t revision = 0;
  json::JsonValue body;
  // TODO: the three optional texts that the scope executor's snapshot reads
  // get their names when the executor is built.
  std::array<std::optional<std::string>, 3> snapshot_texts;
  friend bool operator==(const AccountDocument&, const AccountDocument&) = default;
};

enum class SubmissionKind : std::uint8_t { display_name = 0, birthday = 1, character_name = 2 };
[[nodiscard]] const char* submission_kind_name(SubmissionKind kind);

// One queued profile edit.
struct Submission {
  std::string value;
  std::string target;
  SubmissionKind kind = SubmissionKind::display_name;

  // {"kind": the kind's name, "value", "target"}.
  [[nodiscard]] json::JsonValue to_json() const;
  friend bool operator==(const Submission&, const Submission&) = default;
};
// The list as "account.submissions" stores it: a JSON array of objects.
[[nodiscard]] json::JsonValue submissions_to_json(const std::vector<Submission>& list);

struct KindWaiterResult {
  enum class Kind : std::uint8_t { ok, ended, failed };
  Kind kind = Kind::ok;
  std::string code;  // for failed
  friend bool operator==(const KindWaiterResult&, const KindWaiterResult&) = default;
};

namespace fetch {
struct Idle {};
struct Loading {
  RetrySchedule schedule;
};
struct Waiting {
  RetrySchedule schedule;
};
}  // namespace fetch
using FetchState = std::variant<fetch::Idle, fetch::Loading, fetch::Waiting>;

struct Pass {
  std::uint64_t token = 0;
  std::vector<std::uint64_t> waiters;
};

struct AccountScopeState {
  bool applied = false;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> epoch;
  std::optional<AccountDocument> document;
  bool never_loaded = true;
  bool sending = false;
  std::uint64_t sending_token = 0;
  FetchState fetch = fetch::Idle{};
  std::vector<Submission> queue;
  std::vector<std::pair<std::uint64_t, SubmissionKind>> kind_waiters;
  std::optional<std::string> pending_display_name;
  std::optional<std::string> pending_character_name;
  std::optional<Pass> pass;
  bool load_failed = false;
  bool desktop_not_allowed = false;
};

struct SubmissionFailure {
  enum class Kind : std::uint8_t { code, body_over_bound, transport };
  Kind kind = Kind::transport;
  std::string code;
};

namespace input {
struct DocumentArrived {
  AccountDocument document;
};
struct Load {};
struct AwaitDocument {
  std::uint64_t waiter = 0;
};
struct Submit {
  Submission submission;
};
struct AwaitKind {
  std::uint64_t waiter = 0;
  SubmissionKind kind = SubmissionKind::display_name;
};
struct DesktopNotAllowed {};
struct End {
  std::uint8_t reason = 0;
};
struct PassLoaded {
  std::uint64_t token = 0;
  AccountDocument document;
};
struct PassFailed {
  std::uint64_t token = 0;
  double requested_wait = 0;
};
struct PassRefused {
  std::uint64_t token = 0;
};
struct SubmissionDone {
  std::uint64_t token = 0;
  std::optional<AccountDocument> document;
};
struct SubmissionFailed {
  std::uint64_t token = 0;
  SubmissionFailure failure;
};
struct RetryTimerFired {};
}  // namespace input

using ScopeInput = std::variant<input::DocumentArrived, input::Load, input::AwaitDocument, input::Submit,
                                input::AwaitKind, input::DesktopNotAllowed, input::End, input::PassLoaded,
                                input::PassFailed, input::PassRefused, input::SubmissionDone,
                                input::SubmissionFailed, input::RetryTimerFired>;

namespace effect {
struct FetchDocument {
  std::uint64_t token = 0;
};
struct SendSubmission {
  Submission submission;
  std::uint64_t token = 0;
};
struct ArmRetryTimer {
  double delay = 0;
};
struct CancelRetryTimer {};
struct SaveDocument {
  AccountDocument document;
};
struct SaveSubmissions {
  std::vector<Submission> submissions;
};
struct Changed {};
struct SubmissionSucceeded {
  Submission submission;
};
struct SubmissionRejected {
  Submission submission;
  std::string code;
};
struct SubmissionsChanged {};
struct AnswerDocumentWaiter {
  std::uint64_t waiter = 0;
  std::optional<AccountDocument> document;
};
struct AnswerKindWaiter {
  std::uint64_t waiter = 0;
  KindWaiterResult result;
};
struct Ended {};
struct EndedWithReason {
  std::uint8_t reason = 0;
};
}  // namespace effect

using ScopeEffect =
    std::variant<effect::FetchDocument, effect::SendSubmission, effect::ArmRetryTimer, effect::CancelRetryTimer,
                 effect::SaveDocument, effect::SaveSubmissions, effect::Changed, effect::SubmissionSucceeded,
                 effect::SubmissionRejected, effect::SubmissionsChanged, effect::AnswerDocumentWaiter,
                 effect::AnswerKindWaiter, effect::Ended, effect::EndedWithReason>;

// A short text of an effect, such as "FetchDocument(3)" (logs and tests).
[[nodiscard]] std::string describe(const ScopeEffect& effect);

// The loading schedule: 1, 2, 5, 15, 30 s, then 30 s.
[[nodiscard]] RetrySchedule loading_schedule();

// Cap of a server-requested wait before a retry of the document fetch.
inline constexpr double kLoadingWaitCap = 300.0;

class AccountScopeMachine {
 public:
  explicit AccountScopeMachine(std::string account_id) : account_id_(std::move(account_id)) {}

  // The executor opens the scope; `never_loaded` comes with it.
  void begin_scope(bool never_loaded);

  [[nodiscard]] std::vector<ScopeEffect> step(const ScopeInput& input, double jitter);

  [[nodiscard]] const std::optional<AccountScopeState>& scope() const { return scope_; }
  [[nodiscard]] std::uint64_t token_counter() const { return token_counter_; }
  [[nodiscard]] const std::string& account_id() const { return account_id_; }

 private:
  class Step;
  std::string account_id_;
  std::uint64_t token_counter_ = 0;
  std::optional<AccountScopeState> scope_;
};

}  // namespace tavrin::client_protocol::account_scope
