#pragma once

// The account action machine: the pure step over the pending actions of one
// account. An action is posted (retried at most three times on passing
// failures, after 1, 2 and 4 s times the jitter, or longer when the answer
// asked for it), then awaits its final result from an "action" event or, after
// its deadline, one final status query. A final event that arrives while the
// post is still under way is kept and used when the post answers "accepted"
// or "running". Attempt numbers tie answers to posts: only the answer of the
// current attempt, arriving while no retry waits, counts.
//
// Plain values and a pure function; the action client carries out the
// effects under its lock.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/account_operations.h"
#include "core/client-protocol/action_answers.h"
#include "core/client-protocol/api_error.h"

namespace tavrin::client_protocol {

enum class ActionTimer : std::uint8_t { retry, deadline };

namespace action_input {
struct Submit {
  std::string id;
  AccountActionKind kind;
};
struct Event {
  std::vector<std::uint8_t> data;
};
struct Resync {};
struct Close {};
struct SendAnswered {
  std::string id;
  std::vector<std::uint8_t> body;
  std::uint32_t attempt = 0;
};
struct SendFailed {
  ApiError error;
  std::string id;
  std::uint32_t attempt = 0;
  double retry_after = 0;
};
struct QueryAnswered {
  std::string id;
  std::vector<std::uint8_t> body;
  bool probe = false;
};
struct QueryFailed {
  ApiError error;
  std::string id;
  bool probe = false;
};
struct TimerFired {
  ActionTimer timer = ActionTimer::retry;
  std::string id;
};
}  // namespace action_input
using ActionInput = std::variant<action_input::Submit, action_input::Event, action_input::Resync, action_input::Close,
                                 action_input::SendAnswered, action_input::SendFailed, action_input::QueryAnswered,
                                 action_input::QueryFailed, action_input::TimerFired>;

namespace action_effect {
struct Send {
  std::string id;
  std::string kind;
  json::JsonObject payload;
  std::uint32_t attempt = 0;
};
struct Query {
  std::string id;
  bool probe = false;
};
struct StartTimer {
  ActionTimer timer = ActionTimer::retry;
  std::string id;
  double delay = 0;
};
struct CancelTimer {
  ActionTimer timer = ActionTimer::retry;
  std::string id;
};
struct Playout {
  std::string id;
  double seconds = 0;
};
struct Complete {
  std::string id;
  ActionResult result;
};
struct AbortRequests {};
}  // namespace action_effect
using ActionEffect = std::variant<action_effect::Send, action_effect::Query, action_effect::StartTimer,
                                  action_effect::CancelTimer, action_effect::Playout, action_effect::Complete,
                                  action_effect::AbortRequests>;

struct PendingAction {
  std::string kind;
  json::JsonObject payload;
  // Present from submission until the backend accepted the action: the
  // retries used (0 to 3).
  std::optional<std::uint32_t> retries_used;
  bool querying = false;
  std::optional<ActionResult> pushed;
  bool retry_armed = false;
  std::uint32_t attempt = 0;
};

struct ActionState {
  bool closed = false;
  std::map<std::string, PendingAction> pending;
};

// The retry wait: the larger of jitter × base and, with a Retry-After,
// (0.2 + jitter) × min(retry_after, 300); never below 0.
[[nodiscard]] double action_retry_delay(double base, double jitter, double retry_after);

// Whether a failed post is tried again: not for an ended session, a
// user-confirmation failure or an over-bound body; a rejection only for 408,
// 429, 502, 503 and 504; every other failure is.
[[nodiscard]] bool is_retryable_post_failure(const ApiError& error);

// The "v" 1 object of an event's data, or nothing.
[[nodiscard]] std::optional<json::JsonValue> versioned_event(std::span<const std::uint8_t> data);

[[nodiscard]] std::vector<ActionEffect> step_actions(ActionState& state, ActionInput input, double jitter);

}  // namespace tavrin::client_protocol
