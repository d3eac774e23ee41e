#include "core/client-protocol/action_answers.h"

#include <cmath>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

std::optional<std::string> text_of(const json::JsonValue& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

RequestFailure RequestFailure::from_api_error(ApiError error) { return from_code(std::move(error).into_code()); }

std::optional<ActionAnswer> ActionAnswer::parse(const json::JsonValue& object) {
  const auto status = text_of(object, "status");
  if (!status) return std::nullopt;
  ActionAnswer answer;
  answer.succeeded = *status == "ok";
  if (!answer.succeeded) answer.error = text_of(object, "error");
  answer.message = text_of(object, "message");
  if (const json::JsonValue* data = object.get("data"); data != nullptr && data->as_object() != nullptr) {
    answer.data = *data->as_object();
  }
  return answer;
}

ActionResult ActionAnswer::from_body(std::span<const std::uint8_t> body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return RequestFailure::from_code("transport");
  auto answer = parse(*parsed);
  if (!answer) return RequestFailure::from_code("transport");
  return std::move(*answer).into_result();
}

ActionResult ActionAnswer::into_result() && {
  if (succeeded) {
    if (!data) return std::optional<json::JsonValue>();
    return std::optional<json::JsonValue>(json::JsonValue::from_object(std::move(*data)));
  }
  return RequestFailure{std::move(message), std::move(data), error.value_or("transport")};
}

ActionStatus read_action_status(const json::JsonValue& value) {
  if (!value.is_object()) return ActionStatusInvalid{};
  const auto status = text_of(value, "status");
  if (!status) return ActionStatusInvalid{};
  if (*status == "ok" || *status == "error") {
    auto answer = ActionAnswer::parse(value);
    return ActionStatusFinal{std::move(*answer).into_result()};
  }
  if (*status == "lost") return ActionStatusFinal{RequestFailure::from_code("lost")};
  if (*status == "running" || *status == "accepted") {
    ActionStatusPending pending;
    if (const json::JsonValue* timeout = value.get("timeout_ms")) {
      const auto number = timeout->as_number();
      if (number && *number >= 0 && *number < 2'147'483'648.0) pending.timeout_ms = static_cast<std::uint32_t>(*number);
    }
    return pending;
  }
  return ActionStatusInvalid{};
}

ActionStatus read_action_status(std::span<const std::uint8_t> body) {
  auto parsed = json::parse(body);
  if (!parsed) return ActionStatusInvalid{};
  return read_action_status(*parsed);
}

}  // namespace tavrin::client_protocol
