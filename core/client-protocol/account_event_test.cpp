#include "core/client-protocol/account_event.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

json::JsonValue parsed(std::string_view text) { return *json::parse(text); }

CreditsRecord credits_of(std::string_view text) { return *CreditsRecord::from_json(parsed(text)); }

TEST(AccountEventDecode, EveryKindReadsItsBody) {
  const std::string credits = R"({"allowance":10,"used":3,"remaining":7,"reset_at":"2026-01-01T00:00:00Z"})";
  struct Case {
    std::string kind;
    std::string body;
    AccountEvent expected;
  };
  const Case cases[] = {
      {"usage", R"({"v":1,"kind":"credits","allowance":10,"used":3,"remaining":7,"reset_at":"x"})",
       {EventUsage{UsageCredits{credits_of(R"({"allowance":10,"used":3,"remaining":7,"reset_at":"x"})")}}}},
      {"usage", R"({"v":1,"kind":"plan","plan":"plus","plan_rank":2,"credits":)" + credits + "}",
       {EventUsage{UsagePlan{credits_of(credits), "plus", 2}}}},
      // A rank that is no whole number reads as 0; unreadable credits are absent.
      {"usage", R"({"v":1,"kind":"plan","plan":"free","plan_rank":1.5,"credits":{"allowance":1}})",
       {EventUsage{UsagePlan{std::nullopt, "free", 1}}}},
      {"status",
       R"({"v":1,"color_combo_id":"c1","level":2.5,"xp":10.49,"xp_next":20,"satiety":1.7,"line_hex":""})",
       {EventStatus{CharacterStatus{"c1", {}, {}, {}, {}, 1.0, 3, 10, 20, false}}}},
      // An empty combination id counts as none; the status still reads.
      {"status", R"({"v":1,"color_combo_id":"","level":1,"xp":1,"xp_next":1,"satiety":0})",
       {EventStatus{CharacterStatus{{}, {}, {}, {}, {}, 0.0, 1, 1, 1, false}}}},
      {"notify", R"({"v":1,"path":"phone-calls/abc","kind":"meta","screens":["a",3,"b"]})",
       {EventNotify{"phone-calls/abc", NotifyKind::meta, {"a", "b"}}}},
      {"phone_transcript", R"({"v":1,"call_id":"c","speaker":"me","text":"hi","final":true,"seq":4,"keys":"k"})",
       {EventPhoneTranscript{"c", "hi", TranscriptFinal{"k", 4}, Speaker::me}}},
      {"phone_transcript", R"({"v":1,"call_id":"c","speaker":"them","text":"","final":false})",
       {EventPhoneTranscript{"c", "", std::nullopt, Speaker::them}}},
      {"widget", R"({"v":1,"widget":"w","kind":"state","revision":3,"data":[1]})",
       {EventWidget{"w", WidgetState{3, std::nullopt}}}},
      {"widget", R"({"v":1,"widget":"w","kind":"saved","revision":4})", {EventWidget{"w", WidgetSaved{4}}}},
      {"widget", R"({"v":1,"widget":"w","kind":"command","command_id":"i","command":"go"})",
       {EventWidget{"w", WidgetCommand{"i", "go"}}}},
      {"widget", R"({"v":1,"widget":"w","kind":"error","code":"e"})", {EventWidget{"w", WidgetError{"e"}}}},
      {"view", R"({"v":1,"kind":"present","overlay":"o"})",
       {EventView{ViewPresent{"o", json::JsonValue::from_object(json::JsonObject{})}}}},
      {"view", R"({"v":1,"kind":"open","path":"p"})", {EventView{ViewOpen{"p"}}}},
      {"call", R"({"v":1,"kind":"attached"})", {EventCall{CallAttached{}}}},
      {"call", R"({"v":1,"kind":"ended","call_id":"c","reason":"r"})", {EventCall{CallEnded{"c", "r"}}}},
      {"social", R"({"v":1,"kind":"changed","screens":["s"],"scopes":["a",1]})",
       {EventSocial{{"s"}, std::nullopt}}},
      {"social", R"({"v":1,"kind":"changed","scopes":[]})", {EventSocial{{}, std::vector<std::string>{}}}},
      {"sync", R"({"v":1,"rev":42.9})", {EventSync{42}}},
  };
  for (const auto& c : cases) {
    const auto event = AccountEvent::decode(c.kind, c.body);
    ASSERT_TRUE(event.has_value()) << c.kind << " " << c.body;
    EXPECT_TRUE(*event == c.expected) << c.kind << " " << c.body;
  }
}

TEST(AccountEventDecode, UnusableItemsGiveNoEvent) {
  const std::pair<std::string, std::string> cases[] = {
      {"sync", R"({"v":2,"rev":1})"},
      {"sync", R"({"rev":1})"},
      {"sync", R"({"v":"1","rev":1})"},
      {"sync", R"({"v":1,"rev":-1})"},
      {"sync", "[1]"},
      {"sync", "not json"},
      {"Sync", R"({"v":1,"rev":1})"},
      {"resync", R"({"v":1})"},
      {"usage", R"({"v":1,"kind":"credits","allowance":1,"used":1,"remaining":1})"},
      {"usage", R"({"v":1,"kind":"plan","plan":""})"},
      {"usage", R"({"v":1,"kind":"gift"})"},
      {"status", R"({"v":1,"color_combo_id":"c","level":4294967295.5,"xp":1,"xp_next":1,"satiety":0})"},
      {"notify", R"({"v":1,"path":"p","kind":"removed"})"},
      {"notify", R"({"v":1,"kind":"created"})"},
      {"phone_transcript", R"({"v":1,"call_id":"c","speaker":"me","text":"t","final":true})"},
      {"phone_transcript", R"({"v":1,"call_id":"c","speaker":"me","text":"t","final":true,"seq":1.5})"},
      {"phone_transcript", R"({"v":1,"call_id":"","speaker":"me","text":"t","final":false})"},
      {"phone_transcript", R"({"v":1,"call_id":"c","speaker":"you","text":"t","final":false})"},
      {"widget", R"({"v":1,"widget":"w","kind":"state"})"},
      {"widget", R"({"v":1,"kind":"saved","revision":1})"},
      {"view", R"({"v":1,"kind":"present","overlay":""})"},
      {"call", R"({"v":1,"kind":"answered"})"},
      {"call", R"({"v":1,"kind":"ended","call_id":"c"})"},
      {"social", R"({"v":1,"kind":"removed"})"},
  };
  for (const auto& [kind, body] : cases) {
    EXPECT_FALSE(AccountEvent::decode(kind, body).has_value()) << kind << " " << body;
  }
}

TEST(AccountEventDecode, PhoneCallIdAndCallSessionInputs) {
  const auto long_path = AccountEvent::decode("notify", R"({"v":1,"path":"phone-calls/abc","kind":"updated"})");
  const auto bare_path = AccountEvent::decode("notify", R"({"v":1,"path":"phone-calls/","kind":"updated"})");
  ASSERT_TRUE(long_path && bare_path);
  EXPECT_EQ(long_path->phone_call_id(), "abc");
  EXPECT_EQ(bare_path->phone_call_id(), std::nullopt);

  EXPECT_EQ(call_session_input(AccountEvent{EventResync{}}), (CallSessionEventInput{16, "", ""}));
  EXPECT_EQ(call_session_input(AccountEvent{EventCall{CallAnswered{"c"}}}), (CallSessionEventInput{14, "c", ""}));
  EXPECT_EQ(call_session_input(AccountEvent{EventCall{CallEnded{"c", "r"}}}), (CallSessionEventInput{15, "c", "r"}));
  EXPECT_EQ(call_session_input(AccountEvent{EventSync{1}}), std::nullopt);
  EXPECT_EQ(session_values_kind(AccountEvent{EventStatus{}}), kSessionValuesStatus);
  EXPECT_EQ(session_values_kind(AccountEvent{EventView{ViewOpen{"p"}}}), std::nullopt);
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime

namespace tavrin::client_protocol::client_runtime {
namespace {

// The number rules of the pushed records: counts cut toward zero within
// 0..2^31-1, revisions within 0..2^63-1, transcript sequence numbers whole.
TEST(AccountEventNumbers, CountsRevisionsAndSequenceNumbers) {
  auto plan_rank = [](std::string_view rank) {
    auto event = AccountEvent::decode("usage", R"({"v":1,"kind":"plan","plan":"pro","plan_rank":)" +
                                                   std::string(rank) + R"(,"credits":{"allowance":1}})");
    EXPECT_TRUE(event.has_value()) << rank;
    const auto& plan = std::get<UsagePlan>(std::get<EventUsage>(event->value).usage);
    EXPECT_EQ(plan.credits, std::nullopt);
    return plan.plan_rank;
  };
  EXPECT_EQ(plan_rank("1.5"), 1u);
  EXPECT_EQ(plan_rank("-1"), 0u);
  EXPECT_EQ(plan_rank("2147483648"), 0u);
  EXPECT_EQ(plan_rank("2147483647"), 2147483647u);

  auto saved = AccountEvent::decode("widget", R"({"v":1,"widget":"w","kind":"saved","revision":2147483648})");
  EXPECT_FALSE(saved.has_value());
  auto cut = AccountEvent::decode("widget", R"({"v":1,"widget":"w","kind":"saved","revision":7.9})");
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(std::get<WidgetSaved>(std::get<EventWidget>(cut->value).change).revision, 7u);
  auto state = AccountEvent::decode("widget", R"({"v":1,"widget":"w","kind":"state","revision":1,"data":"x"})");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(std::get<WidgetState>(std::get<EventWidget>(state->value).change).data, std::nullopt);

  auto rev = AccountEvent::decode("sync", R"({"v":1.0,"rev":12.9})");
  ASSERT_TRUE(rev.has_value());
  EXPECT_EQ(std::get<EventSync>(rev->value).rev, 12u);
  EXPECT_FALSE(AccountEvent::decode("sync", R"({"v":1,"rev":9223372036854775808})").has_value());
  EXPECT_FALSE(AccountEvent::decode("sync", R"({"v":1,"rev":-1})").has_value());

  EXPECT_FALSE(AccountEvent::decode("phone_transcript",
                                    R"({"v":1,"call_id":"c","speaker":"me","text":"t","final":true,)"
                                    R"("seq":9223372036854775808})")
                   .has_value());
  auto keyless = AccountEvent::decode(
      "phone_transcript", R"({"v":1,"call_id":"c","speaker":"me","text":"t","final":true,"seq":3,"keys":""})");
  ASSERT_TRUE(keyless.has_value());
  EXPECT_EQ(std::get<EventPhoneTranscript>(keyless->value).final_part, (TranscriptFinal{std::nullopt, 3}));
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
