#include "core/client-protocol/telemetry_events.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/base/diagnostic_log.h"
#include "core/base/json_text.h"
#include "core/base/log_words.h"

namespace tavrin::client_protocol::telemetry {
namespace {

constexpr std::array<std::string_view, 16> kOnboardingSteps = {
    "login",   "phone",         "invite_waitlist",        "name",         "birthday",
    "consent", "guide",         "guide_privacy",          "model_training_consent", "vesk",
    "character_name", "character_voice", "loading", "location_access", "region_closed", "suspended"};

TelemetryEvent event(std::string_view name, std::vector<TelemetryField> fields) {
  TelemetryEvent out;
  out.name = std::string(name);
  out.fields = std::move(fields);
  return out;
}

const char* dictation_kind_text(DictationOutcome::Kind kind) {
  switch (kind) {
    case DictationOutcome::Kind::completed: return "completed";
    case DictationOutcome::Kind::failed: return "failed";
    case DictationOutcome::Kind::cancelled: return "cancelled";
    case DictationOutcome::Kind::start_failed: return "start_failed";
  }
  return "failed";
}

}  // namespace

LogPort core_log_port() {
  return [](std::string_view line) { diagnostic_log::log("core", line); };
}

std::string_view onboarding_step_name(std::uint8_t step) {
  return step < kOnboardingSteps.size() ? kOnboardingSteps[step] : std::string_view();
}

TelemetryEvent chat_mirror_write_failure(std::string_view op, std::string_view failure_text) {
  return event("chat_mirror_write_failure",
               {{"op", TelemetryValue::text(op)}, {"code", TelemetryValue::text(failure_text)}});
}

TelemetryEvent chat_mirror_write_failure_over_bound(std::string_view op) {
  return chat_mirror_write_failure(op, "body_over_bound");
}

TelemetryEvent write_failure_event(std::string_view op, const StoreWriteFailure& failure) {
  return chat_mirror_write_failure(op, failure.closed ? std::string_view("closed") : std::string_view(failure.text));
}

std::uint32_t duration_ms(std::chrono::nanoseconds span) {
  if (span.count() < 0) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  const auto nanos = (span - seconds).count();
  const std::uint64_t whole = static_cast<std::uint64_t>(seconds.count());
  if (whole > std::numeric_limits<std::uint32_t>::max() / 1000) return std::numeric_limits<std::uint32_t>::max();
  const std::uint64_t ms = whole * 1000 + static_cast<std::uint64_t>(nanos) / 1'000'000;
  return ms > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(ms);
}

std::vector<TelemetryField> DictationOutcome::telemetry_fields() const {
  return {
      {"provider", TelemetryValue::text(provider)},
      {"outcome", TelemetryValue::text(dictation_kind_text(kind))},
      {"stream_ms", TelemetryValue::number(duration_ms(stream))},
      {"reconnects", TelemetryValue::number(reconnects)},
      {"replayed_ms", TelemetryValue::number(duration_ms(replayed))},
      {"final_wait_ms", TelemetryValue::number(duration_ms(final_wait))},
      {"error", TelemetryValue::text(error)},
  };
}

TelemetryValue telemetry_value_of(const json::JsonValue& value) {
  if (auto text = value.as_str()) return TelemetryValue::text(*text);
  if (auto number = value.as_number()) return TelemetryValue::number(*number);
  if (auto flag = value.as_bool()) return TelemetryValue::boolean(*flag);
  if (value.is_null()) return TelemetryValue::null();
  return TelemetryValue::text(json::to_text(value));
}

void DefinitionsTelemetry::report(std::string_view event_name,
                                  const std::vector<std::pair<std::string, json::JsonValue>>& fields) const {
  std::string line = "definitions " + std::string(event_name);
  std::vector<TelemetryField> recorded;
  recorded.reserve(fields.size());
  for (const auto& [key, value] : fields) {
    line += " " + key + "=";
    if (auto text = value.as_str()) {
      line += *text;
    } else {
      line += json::to_text(value);
    }
    recorded.push_back(TelemetryField{key, telemetry_value_of(value)});
  }
  if (log_) log_(line);
  if (telemetry_) telemetry_->record(event_name, std::move(recorded), telemetry_->elapsed_seconds());
}

Completion onboarding_completion(std::string kind, std::shared_ptr<Telemetry> telemetry, double start_seconds,
                                 std::uint8_t step) {
  return [kind = std::move(kind), telemetry = std::move(telemetry), start_seconds,
          step](const CompletionOutcome& outcome) {
    if (!telemetry) return;
    const double now = telemetry->elapsed_seconds();
    const double elapsed_ms = std::round((now - start_seconds) * 1000.0);
    const bool ok = !outcome.failure_code.has_value();
    telemetry->record("onboarding_action",
                      {{"kind", TelemetryValue::text(kind)},
                       {"outcome", TelemetryValue::text(ok ? "ok" : "error")},
                       {"code", TelemetryValue::text(ok ? std::string() : *outcome.failure_code)},
                       {"elapsed_ms", TelemetryValue::number(elapsed_ms)},
                       {"step", TelemetryValue::text(onboarding_step_name(step))}},
                      now);
  };
}

namespace {

Completion logged_completion(std::string prefix, std::string name, LogPort log) {
  return [prefix = std::move(prefix), name = std::move(name), log = std::move(log)](const CompletionOutcome& outcome) {
    if (!log) return;
    if (outcome.failure_code) {
      // Failure codes may come from the server: only plain words are logged.
      log(prefix + " " + name + " failed code=" + log_words::safe_word(*outcome.failure_code));
    } else {
      log(prefix + " " + name + " ok");
    }
  };
}

}  // namespace

Completion secure_run_completion(std::string name, LogPort log) {
  return logged_completion("secure_run", std::move(name), std::move(log));
}

Completion server_action_completion(std::string name, LogPort log) {
  return logged_completion("server_action", std::move(name), std::move(log));
}

}  // namespace tavrin::client_protocol::telemetry
