#include "core/client-protocol/telemetry_events.h"

#include <gtest/gtest.h>

#include <atomic>

namespace tavrin::client_protocol::telemetry {
namespace {

using namespace std::chrono_literals;

// A telemetry queue on a clock the test moves.
struct ManualTelemetry {
  std::shared_ptr<std::atomic<std::int64_t>> nanos = std::make_shared<std::atomic<std::int64_t>>(0);
  std::shared_ptr<Telemetry> queue =
      std::make_shared<Telemetry>([n = nanos] { return std::chrono::nanoseconds(n->load()); });
  void advance(std::chrono::nanoseconds by) { *nanos += by.count(); }
};

const TelemetryValue* field(const TelemetryEvent& event, std::string_view key) {
  for (const auto& f : event.fields) {
    if (f.key == key) return &f.value;
  }
  return nullptr;
}

TEST(TelemetryEvents, OnboardingCompletionRecordsOutcomeCodeAndRoundedTime) {
  ManualTelemetry t;
  t.advance(2s);
  auto failed = onboarding_completion("submit_name", t.queue, t.queue->elapsed_seconds(), 3);
  auto succeeded = onboarding_completion("consent_all", t.queue, t.queue->elapsed_seconds(), 15);
  t.advance(62'500'000ns);
  failed(CompletionOutcome::failure("transport"));
  succeeded(CompletionOutcome::success());
  auto batch = t.queue->take_batch(10);
  ASSERT_EQ(batch.events.size(), 2u);
  const auto& error = batch.events[0];
  EXPECT_EQ(error.name, "onboarding_action");
  std::vector<std::string> keys;
  for (const auto& f : error.fields) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "outcome", "code", "elapsed_ms", "step"}));
  EXPECT_EQ(*field(error, "kind"), TelemetryValue::text("submit_name"));
  EXPECT_EQ(*field(error, "outcome"), TelemetryValue::text("error"));
  EXPECT_EQ(*field(error, "code"), TelemetryValue::text("transport"));
  EXPECT_EQ(*field(error, "elapsed_ms"), TelemetryValue::number(63));
  EXPECT_EQ(*field(error, "step"), TelemetryValue::text("name"));
  const auto& ok = batch.events[1];
  EXPECT_EQ(*field(ok, "outcome"), TelemetryValue::text("ok"));
  EXPECT_EQ(*field(ok, "code"), TelemetryValue::text(""));
  EXPECT_EQ(*field(ok, "step"), TelemetryValue::text("suspended"));
  EXPECT_EQ(onboarding_step_name(9), "vesk");
  EXPECT_EQ(onboarding_step_name(16), "");
}

TEST(TelemetryEvents, MirrorWriteFailures) {
  auto plain = chat_mirror_write_failure("rooms", "disk I/O error");
  EXPECT_EQ(plain.name, "chat_mirror_write_failure");
  EXPECT_EQ(plain.fields, (std::vector<TelemetryField>{{"op", TelemetryValue::text("rooms")},
                                                       {"code", TelemetryValue::text("disk I/O error")}}));
  EXPECT_EQ(*field(chat_mirror_write_failure_over_bound("page"), "code"), TelemetryValue::text("body_over_bound"));

  std::vector<TelemetryEvent> effects;
  auto keep = [](TelemetryEvent e) { return e; };
  note_write_failure(effects, "overlay", std::nullopt, keep);
  EXPECT_TRUE(effects.empty());
  note_write_failure(effects, "overlay", StoreWriteFailure{true, "ignored"}, keep);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(*field(effects[0], "code"), TelemetryValue::text("closed"));
  auto value = take_or_note_write_failure<int>(effects, "pin", std::variant<int, StoreWriteFailure>(7), keep);
  EXPECT_EQ(value, std::optional<int>(7));
  auto none = take_or_note_write_failure<int>(
      effects, "pin", std::variant<int, StoreWriteFailure>(StoreWriteFailure{false, "busy"}), keep);
  EXPECT_EQ(none, std::nullopt);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(*field(effects[1], "code"), TelemetryValue::text("busy"));
}

TEST(TelemetryEvents, DictationFieldsSaturateAt32Bits) {
  DictationOutcome outcome;
  outcome.provider = "soniox";
  outcome.kind = DictationOutcome::Kind::cancelled;
  outcome.stream = 5'000'000s;
  outcome.replayed = 1500ms + 999'999ns;
  outcome.final_wait = 4'294'967'295ms;
  outcome.reconnects = 2;
  const auto fields = outcome.telemetry_fields();
  std::vector<std::string> keys;
  for (const auto& f : fields) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "outcome", "stream_ms", "reconnects", "replayed_ms",
                                            "final_wait_ms", "error"}));
  EXPECT_EQ(fields[1].value, TelemetryValue::text("cancelled"));
  EXPECT_EQ(fields[2].value, TelemetryValue::number(4294967295.0));
  EXPECT_EQ(fields[4].value, TelemetryValue::number(1500));
  EXPECT_EQ(fields[5].value, TelemetryValue::number(4294967295.0));
  EXPECT_EQ(fields[6].value, TelemetryValue::text(""));
  EXPECT_EQ(duration_ms(4'294'967'296ms), 4294967295u);
}

TEST(TelemetryEvents, DefinitionsReportLogsThenRecords) {
  ManualTelemetry t;
  std::vector<std::string> lines;
  DefinitionsTelemetry reporter([&](std::string_view line) { lines.emplace_back(line); }, t.queue);
  json::JsonObject nested;
  nested.insert("a", json::JsonValue::from_bool(true));
  reporter.report("ui_definitions_fetch", {{"count", json::JsonValue::from_number(3)},
                                           {"tier", json::JsonValue::from_str("abc")},
                                           {"flag", json::JsonValue::from_bool(false)},
                                           {"extra", json::JsonValue::from_object(nested)},
                                           {"none", json::JsonValue::null()}});
  EXPECT_EQ(lines, std::vector<std::string>{
                       R"(definitions ui_definitions_fetch count=3 tier=abc flag=false extra={"a":true} none=null)"});
  auto batch = t.queue->take_batch(10);
  ASSERT_EQ(batch.events.size(), 1u);
  EXPECT_EQ(batch.events[0].name, "ui_definitions_fetch");
  EXPECT_EQ(*field(batch.events[0], "count"), TelemetryValue::number(3));
  EXPECT_EQ(*field(batch.events[0], "tier"), TelemetryValue::text("abc"));
  EXPECT_EQ(*field(batch.events[0], "extra"), TelemetryValue::text(R"({"a":true})"));
  EXPECT_TRUE(field(batch.events[0], "none")->is_null());
}

TEST(TelemetryEvents, LoggedCompletions) {
  std::vector<std::string> lines;
  LogPort log = [&](std::string_view line) { lines.emplace_back(line); };
  secure_run_completion("seed_key", log)(CompletionOutcome::success());
  secure_run_completion("seed_key", log)(CompletionOutcome::failure("key_lost"));
  server_action_completion("delete_room", log)(CompletionOutcome::failure("Bad Code\nwith newline"));
  server_action_completion("delete_room", log)(CompletionOutcome::success());
  EXPECT_EQ(lines, (std::vector<std::string>{"secure_run seed_key ok", "secure_run seed_key failed code=key_lost",
                                             "server_action delete_room failed code=unknown len=21",
                                             "server_action delete_room ok"}));
}

}  // namespace
}  // namespace tavrin::client_protocol::telemetry
