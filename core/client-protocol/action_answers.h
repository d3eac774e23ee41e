#pragma once

// The answers of account actions: `RequestFailure`, the failure record that
// account callers keep and hand on; `ActionAnswer`, the common reading of an
// answer object with "status", "error", "message" and "data"; and the status
// answer of an action (post, event or status query), which says whether the
// action is final.
//
// Readers of outside bytes: they never fail other than by value. Plain values
// and pure functions; no thread affinity.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "core/base/json_value.h"
#include "core/client-protocol/api_error.h"

namespace tavrin::client_protocol {

struct RequestFailure {
  std::optional<std::string> message;
  std::optional<json::JsonObject> data;
  std::string code;

  [[nodiscard]] static RequestFailure from_code(std::string code) { return RequestFailure{{}, {}, std::move(code)}; }
  // The failure's one snake_case code (`ApiError::into_code`).
  [[nodiscard]] static RequestFailure from_api_error(ApiError error);
};

// Success carries the answer's optional "data".
using ActionResult = std::variant<std::optional<json::JsonValue>, RequestFailure>;

struct ActionAnswer {
  std::optional<std::string> message;
  std::optional<json::JsonObject> data;
  bool succeeded = false;
  // The "error" text of a failed answer.
  std::optional<std::string> error;

  // None when "status" is missing or not a text. "ok" succeeds; any other
  // status fails with "error" when it is a text.
  [[nodiscard]] static std::optional<ActionAnswer> parse(const json::JsonValue& object);
  // A body that is not an object with a text "status" is the failure
  // "transport".
  [[nodiscard]] static ActionResult from_body(std::span<const std::uint8_t> body);
  // Success with "data", or the failure with "error" (else "transport"),
  // "message" and "data".
  [[nodiscard]] ActionResult into_result() &&;
};

// The status answer of an action.
struct ActionStatusFinal {
  ActionResult result;
};
struct ActionStatusPending {
  // "timeout_ms" when it is a number from 0 to 2,147,483,647 (fraction cut).
  std::optional<std::uint32_t> timeout_ms;
};
struct ActionStatusInvalid {};
using ActionStatus = std::variant<ActionStatusFinal, ActionStatusPending, ActionStatusInvalid>;

// "ok" and "error" are final (read by `ActionAnswer`), "lost" is the final
// failure "lost", "running" and "accepted" are not final; anything else, or
// a value that is not an object, is invalid.
[[nodiscard]] ActionStatus read_action_status(const json::JsonValue& value);
[[nodiscard]] ActionStatus read_action_status(std::span<const std::uint8_t> body);

}  // namespace tavrin::client_protocol
