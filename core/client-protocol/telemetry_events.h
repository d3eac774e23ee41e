#pragma once

// The exact telemetry events that several features build, and the small
// completion callbacks that report the end of an action: as a telemetry event
// ("onboarding_action"), or as a line in the core's log ("secure_run ...",
// "server_action ..."). Events go into the telemetry queue; log lines go
// through a log port that writes under the target "core".
//
// Builders are pure; callbacks are called once, from any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/telemetry.h"

namespace tavrin::client_protocol::telemetry {

// Writes one log line (the core's log port, target "core").
using LogPort = std::function<void(std::string_view line)>;
// The diagnostic log under the target "core".
[[nodiscard]] LogPort core_log_port();

// "login", "phone", ..., "suspended" for steps 0 to 15; "" beyond.
[[nodiscard]] std::string_view onboarding_step_name(std::uint8_t step);

// "chat_mirror_write_failure" with "op" and "code" (the failure's text). The
// event's time is stamped when it is recorded.
[[nodiscard]] TelemetryEvent chat_mirror_write_failure(std::string_view op, std::string_view failure_text);
// The same with "code" "body_over_bound".
[[nodiscard]] TelemetryEvent chat_mirror_write_failure_over_bound(std::string_view op);

// A failed write of the chat mirror store as the overlay effects see it.
struct StoreWriteFailure {
  bool closed = false;  // the store was closed
  std::string text;
};

// The failure's event: "code" is "closed" for a closed store, else its text.
[[nodiscard]] TelemetryEvent write_failure_event(std::string_view op, const StoreWriteFailure& failure);

// Appends one record-telemetry effect (made by `to_effect` from the event)
// when the write failed.
template <class Effects, class ToEffect>
void note_write_failure(Effects& effects, std::string_view op, const std::optional<StoreWriteFailure>& failure,
                        ToEffect to_effect) {
  if (failure) effects.push_back(to_effect(write_failure_event(op, *failure)));
}

// As `note_write_failure` for a write that yields a value: the value on
// success; on failure the effect is appended and nothing is given.
template <class T, class Effects, class ToEffect>
std::optional<T> take_or_note_write_failure(Effects& effects, std::string_view op,
                                            std::variant<T, StoreWriteFailure> outcome, ToEffect to_effect) {
  if (auto* value = std::get_if<T>(&outcome)) return std::move(*value);
  effects.push_back(to_effect(write_failure_event(op, std::get<StoreWriteFailure>(outcome))));
  return std::nullopt;
}

// The end of one dictation stream.
struct DictationOutcome {
  enum class Kind : std::uint8_t { completed, failed, cancelled, start_failed };
  std::string provider;
  Kind kind = Kind::completed;
  std::chrono::nanoseconds stream{0};
  std::chrono::nanoseconds replayed{0};
  std::chrono::nanoseconds final_wait{0};
  std::uint32_t reconnects = 0;
  std::string error;

  // "provider", "outcome", "stream_ms", "reconnects", "replayed_ms",
  // "final_wait_ms", "error", for the event "dictation_outcome". Durations in
  // whole milliseconds, 4294967295 when they do not fit 32 bits.
  [[nodiscard]] std::vector<TelemetryField> telemetry_fields() const;
};

// Whole milliseconds of a duration (seconds x 1000 + nanoseconds / 1e6),
// 4294967295 when it does not fit in 32 bits.
[[nodiscard]] std::uint32_t duration_ms(std::chrono::nanoseconds span);

// A JSON value as a telemetry value: texts, numbers, booleans and null as
// they are; arrays and objects as their compact JSON text.
[[nodiscard]] TelemetryValue telemetry_value_of(const json::JsonValue& value);

// Reports one UI-definition event: the log line "definitions <name>" with
// " key=value" per field (texts as they are, other values as JSON text), then
// the event recorded under its name with the same fields.
class DefinitionsTelemetry {
 public:
  DefinitionsTelemetry(LogPort log, std::shared_ptr<Telemetry> telemetry)
      : log_(std::move(log)), telemetry_(std::move(telemetry)) {}

  void report(std::string_view event_name, const std::vector<std::pair<std::string, json::JsonValue>>& fields) const;

 private:
  LogPort log_;
  std::shared_ptr<Telemetry> telemetry_;
};

// The outcome of an action as its completion callback hears it: success, or
// failure with a code text.
struct CompletionOutcome {
  std::optional<std::string> failure_code;
  [[nodiscard]] static CompletionOutcome success() { return {}; }
  [[nodiscard]] static CompletionOutcome failure(std::string code) { return CompletionOutcome{std::move(code)}; }
};

using Completion = std::function<void(const CompletionOutcome&)>;

// Records "onboarding_action" with "kind", "outcome" ("ok" or "error"),
// "code" (empty on success), "elapsed_ms" (rounded, halves away from zero, on
// the telemetry clock from `start_seconds`) and "step".
[[nodiscard]] Completion onboarding_completion(std::string kind, std::shared_ptr<Telemetry> telemetry,
                                               double start_seconds, std::uint8_t step);
// Logs "secure_run <name> ok" or "secure_run <name> failed code=<code>", the
// code through the log's safe-word filter (it may come from the server).
[[nodiscard]] Completion secure_run_completion(std::string name, LogPort log);
// Logs "server_action <name> ok" or "server_action <name> failed code=<code>",
// the code filtered likewise.
[[nodiscard]] Completion server_action_completion(std::string name, LogPort log);

}  // namespace tavrin::client_protocol::telemetry
