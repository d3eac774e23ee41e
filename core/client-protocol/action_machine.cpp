#include "core/client-protocol/action_machine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

namespace in = action_input;
namespace fx = action_effect;

constexpr double kRetryBases[] = {1, 2, 4};
constexpr std::uint32_t kMaxRetries = 3;
constexpr double kDefaultDeadlineSeconds = 60;
constexpr double kLargestAnnouncedWait = 300;

using Effects = std::vector<ActionEffect>;

void complete(ActionState& state, Effects& out, const std::string& id, ActionResult result) {
  state.pending.erase(id);
  out.push_back(fx::Complete{id, std::move(result)});
}

RequestFailure failure(std::string code) { return RequestFailure::from_code(std::move(code)); }

bool is_sending(const PendingAction& action) { return action.retries_used.has_value(); }

// The pending action that an answer of `attempt` may move on, or null.
PendingAction* current_post(ActionState& state, const std::string& id, std::uint32_t attempt) {
  auto found = state.pending.find(id);
  if (found == state.pending.end()) return nullptr;
  PendingAction& action = found->second;
  if (!is_sending(action) || action.retry_armed || action.attempt != attempt) return nullptr;
  return &action;
}

// The pending action that is waiting for its result, or null.
PendingAction* waiting(ActionState& state, const std::string& id) {
  auto found = state.pending.find(id);
  if (found == state.pending.end() || is_sending(found->second)) return nullptr;
  return &found->second;
}

void on_event(ActionState& state, Effects& out, std::span<const std::uint8_t> data) {
  auto object = versioned_event(data);
  if (!object) return;
  const json::JsonValue* id_value = object->get("action_id");
  const auto id_text = id_value != nullptr ? id_value->as_str() : std::nullopt;
  if (!id_text) return;
  const std::string id(*id_text);
  auto found = state.pending.find(id);
  const json::JsonValue* status = object->get("status");
  if (status != nullptr && status->as_str() == std::optional<std::string_view>("cue")) {
    const json::JsonValue* playout = object->get("playout_s");
    const auto seconds = playout != nullptr ? playout->as_number() : std::nullopt;
    if (seconds && found != state.pending.end()) out.push_back(fx::Playout{id, *seconds});
    return;
  }
  auto read = read_action_status(*object);
  auto* final_status = std::get_if<ActionStatusFinal>(&read);
  if (final_status == nullptr || found == state.pending.end()) return;
  if (is_sending(found->second)) {
    found->second.pushed = std::move(final_status->result);
    return;
  }
  complete(state, out, id, std::move(final_status->result));
}

void on_send_answered(ActionState& state, Effects& out, in::SendAnswered input) {
  PendingAction* action = current_post(state, input.id, input.attempt);
  if (action == nullptr) return;
  std::optional<ActionResult> pushed = std::move(action->pushed);
  action->pushed.reset();
  auto read = read_action_status(std::span<const std::uint8_t>(input.body));
  if (std::holds_alternative<ActionStatusInvalid>(read)) {
    complete(state, out, input.id, failure("invalid_response"));
    return;
  }
  if (auto* final_status = std::get_if<ActionStatusFinal>(&read)) {
    complete(state, out, input.id, std::move(final_status->result));
    return;
  }
  if (pushed) {
    complete(state, out, input.id, std::move(*pushed));
    return;
  }
  const auto& pending = std::get<ActionStatusPending>(read);
  action->retries_used.reset();
  action->querying = false;
  const double delay = pending.timeout_ms ? *pending.timeout_ms / 1000.0 : kDefaultDeadlineSeconds;
  out.push_back(fx::StartTimer{ActionTimer::deadline, input.id, std::max(0.0, delay)});
}

void on_send_failed(ActionState& state, Effects& out, in::SendFailed input, double jitter) {
  PendingAction* action = current_post(state, input.id, input.attempt);
  if (action == nullptr) return;
  const std::uint32_t used = *action->retries_used;
  if (is_retryable_post_failure(input.error) && used < kMaxRetries) {
    const double delay = action_retry_delay(kRetryBases[used], jitter, input.retry_after);
    action->retries_used = used + 1;
    action->retry_armed = true;
    if (action->attempt != std::numeric_limits<std::uint32_t>::max()) ++action->attempt;
    out.push_back(fx::StartTimer{ActionTimer::retry, input.id, delay});
    return;
  }
  complete(state, out, input.id, RequestFailure::from_api_error(std::move(input.error)));
}

void on_query(ActionState& state, Effects& out, const std::string& id, bool probe,
              std::optional<ActionResult> final_result, bool not_found) {
  if (waiting(state, id) == nullptr) return;
  if (final_result) {
    complete(state, out, id, std::move(*final_result));
    return;
  }
  if (not_found) {
    complete(state, out, id, failure("not_found"));
    return;
  }
  if (!probe) complete(state, out, id, failure("timeout"));
}

}  // namespace

double action_retry_delay(double base, double jitter, double retry_after) {
  const double computed = std::max(0.0, jitter * base);
  double announced = 0;
  if (retry_after != 0) announced = std::max(0.0, (0.2 + jitter) * std::min(retry_after, kLargestAnnouncedWait));
  if (std::isnan(announced)) announced = 0;
  return std::max(computed, announced);
}

bool is_retryable_post_failure(const ApiError& error) {
  if (const auto* authorization = std::get_if<ApiError::Authorization>(&error.value())) {
    const std::string& code = authorization->code;
    return code != "session_ended" && code.rfind("user_confirmation_", 0) != 0;
  }
  if (std::holds_alternative<ApiError::BodyOverBound>(error.value())) return false;
  if (const auto* rejected = std::get_if<ApiError::Rejected>(&error.value())) {
    const std::uint16_t s = rejected->status;
    return s == 408 || s == 429 || s == 502 || s == 503 || s == 504;
  }
  return true;
}

std::optional<json::JsonValue> versioned_event(std::span<const std::uint8_t> data) {
  auto parsed = json::parse(data);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::JsonValue* version = parsed->get("v");
  if (version == nullptr || version->as_number() != std::optional<double>(1.0)) return std::nullopt;
  return std::move(*parsed);
}

std::vector<ActionEffect> step_actions(ActionState& state, ActionInput input, double jitter) {
  Effects out;
  if (state.closed) {
    if (auto* submit = std::get_if<in::Submit>(&input)) out.push_back(fx::Complete{submit->id, failure("cancelled")});
    return out;
  }
  std::visit(
      [&](auto&& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, in::Submit>) {
          if (state.pending.contains(value.id)) return;
          PendingAction action;
          action.kind = value.kind.name();
          action.payload = value.kind.payload();
          action.retries_used = 0;
          out.push_back(fx::Send{value.id, action.kind, action.payload, 0});
          state.pending.emplace(value.id, std::move(action));
        } else if constexpr (std::is_same_v<T, in::Event>) {
          on_event(state, out, std::span<const std::uint8_t>(value.data));
        } else if constexpr (std::is_same_v<T, in::Resync>) {
          for (const auto& [id, action] : state.pending) {
            if (!is_sending(action)) out.push_back(fx::Query{id, true});
          }
        } else if constexpr (std::is_same_v<T, in::Close>) {
          auto pending = std::move(state.pending);
          state.pending.clear();
          for (auto& [id, action] : pending) {
            if (!is_sending(action) && !action.querying) out.push_back(fx::CancelTimer{ActionTimer::deadline, id});
            if (is_sending(action) && action.retry_armed) out.push_back(fx::CancelTimer{ActionTimer::retry, id});
            out.push_back(fx::Complete{id, failure("cancelled")});
          }
          out.push_back(fx::AbortRequests{});
          state.closed = true;
        } else if constexpr (std::is_same_v<T, in::SendAnswered>) {
          on_send_answered(state, out, std::move(value));
        } else if constexpr (std::is_same_v<T, in::SendFailed>) {
          on_send_failed(state, out, std::move(value), jitter);
        } else if constexpr (std::is_same_v<T, in::QueryAnswered>) {
          auto read = read_action_status(std::span<const std::uint8_t>(value.body));
          std::optional<ActionResult> final_result;
          if (auto* final_status = std::get_if<ActionStatusFinal>(&read)) final_result = std::move(final_status->result);
          on_query(state, out, value.id, value.probe, std::move(final_result), false);
        } else if constexpr (std::is_same_v<T, in::QueryFailed>) {
          const bool not_found = value.error.code() == "not_found";
          on_query(state, out, value.id, value.probe, std::nullopt, not_found);
        } else if constexpr (std::is_same_v<T, in::TimerFired>) {
          auto found = state.pending.find(value.id);
          if (found == state.pending.end()) return;
          PendingAction& action = found->second;
          if (value.timer == ActionTimer::retry) {
            if (!is_sending(action) || !action.retry_armed) return;
            action.retry_armed = false;
            out.push_back(fx::Send{value.id, action.kind, action.payload, action.attempt});
          } else {
            if (is_sending(action) || action.querying) return;
            action.querying = true;
            out.push_back(fx::Query{value.id, false});
          }
        }
      },
      input);
  return out;
}

}  // namespace tavrin::client_protocol
