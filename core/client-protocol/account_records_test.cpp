#include "core/client-protocol/account_records.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

json::JsonValue parse(std::string_view text) {
  auto parsed = json::parse(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                          text.size()));
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : json::JsonValue{};
}

TEST(CreditsRecordReader, RequiredCountsRefuseAndOptionalOnesFallAway) {
  const auto base = parse("{\"allowance\":100,\"used\":0,\"remaining\":100,\"reset_at\":\"\"}");
  auto record = CreditsRecord::from_json(base);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->reset_at, "");
  EXPECT_FALSE(record->reset_at_time().has_value());

  for (const char* allowance : {"-1", "2147483648", "\"100\"", "null"}) {
    const std::string text = std::string("{\"allowance\":") + allowance + ",\"used\":0,\"remaining\":1,\"reset_at\":\"\"}";
    EXPECT_FALSE(CreditsRecord::from_json(parse(text)).has_value()) << text;
  }
  EXPECT_FALSE(CreditsRecord::from_json(parse("{\"allowance\":1,\"used\":0,\"remaining\":1}")).has_value());
  EXPECT_FALSE(CreditsRecord::from_json(parse("[1]")).has_value());

  auto full = CreditsRecord::from_json(parse(
      "{\"allowance\":1.9,\"used\":-0.5,\"remaining\":1,\"reset_at\":\"2026-12-17T00:00:00Z\","
      "\"tickets_by_kind\":{\"b\":2,\"a\":1.5},\"exhausted\":\"true\",\"period\":\"\",\"balance\":7}"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->allowance, 1u);
  EXPECT_EQ(full->used, 0u);
  EXPECT_EQ(full->tickets_by_kind, (std::map<std::string, std::uint32_t>{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(full->exhausted.has_value());
  EXPECT_EQ(full->period, "");
  EXPECT_EQ(full->balance, 7u);
  EXPECT_EQ(full->reset_at_time(), 1'797'465'600'000);

  auto partial = CreditsRecord::from_json(parse(
      "{\"allowance\":1,\"used\":0,\"remaining\":1,\"reset_at\":\"x\",\"tickets_by_kind\":{\"a\":1,\"c\":\"x\"}}"));
  ASSERT_TRUE(partial.has_value());
  EXPECT_FALSE(partial->tickets_by_kind.has_value());
}

TEST(CharacterStatusReader, WholeNumbersRoundHalfUpAndSatietyClamps) {
  auto status_of = [](std::string_view fields) {
    const auto value = parse(std::string("{") + std::string(fields) + "}");
    return CharacterStatus::from_json(&value);
  };
  const std::string rest = "\"xp\":0,\"xp_next\":10,\"satiety\":0.5";
  auto read = status_of("\"color_combo_id\":\"\",\"level\":2.5," + rest + ",\"portrait_redraw_due\":\"true\"");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->level, 3u);
  EXPECT_FALSE(read->color_combo_id.has_value());
  EXPECT_FALSE(read->portrait_redraw_due);
  EXPECT_EQ(status_of("\"color_combo_id\":\"c\",\"level\":2.49," + rest)->level, 2u);
  EXPECT_EQ(status_of("\"color_combo_id\":\"c\",\"level\":1,\"xp\":0,\"xp_next\":1,\"satiety\":1.7")->satiety, 1.0);
  EXPECT_EQ(status_of("\"color_combo_id\":\"c\",\"level\":1,\"xp\":0,\"xp_next\":1,\"satiety\":-0.2")->satiety, 0.0);
  for (const std::string& refused : std::vector<std::string>{
           "\"level\":1," + rest, "\"color_combo_id\":7,\"level\":1," + rest,
        "\"color_combo_id\":\"c\",\"level\":\"3\"," + rest,
        "\"color_combo_id\":\"c\",\"level\":1,\"xp\":-1,\"xp_next\":1,\"satiety\":0",
        "\"color_combo_id\":\"c\",\"level\":1,\"xp\":0,\"xp_next\":2147483648,\"satiety\":0",
        "\"color_combo_id\":\"c\",\"level\":1,\"xp\":0,\"xp_next\":1"}) {
    EXPECT_FALSE(status_of(refused).has_value()) << refused;
  }
  EXPECT_FALSE(CharacterStatus::from_json(nullptr).has_value());
}

TEST(CharacterBodyChange, ChangesOnlyWhatTheKindAllows) {
  CharacterBody body{CharacterBodyKind::solid, "g0", "m0", "c0", "s0"};
  auto change = [&body](std::string_view text) { body.apply_change(*parse(text).as_object()); };
  change("{\"kind\":\"vesk\",\"material\":\"m\"}");
  EXPECT_EQ(body, (CharacterBody{CharacterBodyKind::vesk, "g0", "m0", "c0", "s0"}));
  change("{\"kind\":\"vesk\",\"glyph\":\"g\"}");
  EXPECT_EQ(body, (CharacterBody{CharacterBodyKind::vesk, "g", "m0", std::nullopt, "s0"}));
  change("{\"kind\":\"solid\"}");
  EXPECT_EQ(body, (CharacterBody{CharacterBodyKind::solid, "g", "m0", std::nullopt, "s0"}));
  change("{\"kind\":\"x\",\"solid_color\":\"s\"}");
  EXPECT_EQ(body, (CharacterBody{CharacterBodyKind::standard, "g", "m0", std::nullopt, "s0"}));
}

TEST(ReconsentMark, SetsTheFlagInPlaceOnEntriesWithAKind) {
  const std::vector<std::string> kinds{"a"};
  auto marked = [&kinds](std::string_view text, std::span<const std::string> with) {
    auto entry = parse(text);
    mark_reconsent(entry, with);
    return json::to_text(entry);
  };
  EXPECT_EQ(marked("{\"kind\":\"a\"}", kinds), "{\"kind\":\"a\",\"reconsent_required\":true}");
  EXPECT_EQ(marked("{\"reconsent_required\":true,\"kind\":\"b\"}", kinds),
            "{\"reconsent_required\":false,\"kind\":\"b\"}");
  EXPECT_EQ(marked("{\"other\":1}", kinds), "{\"other\":1}");
  EXPECT_EQ(marked("{\"kind\":\"a\"}", {}), "{\"kind\":\"a\",\"reconsent_required\":false}");
}

}  // namespace
}  // namespace tavrin::client_protocol
