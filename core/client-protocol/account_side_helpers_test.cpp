#include "core/client-protocol/account_side_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

TEST(AccountSideHelpersTest, TheAgentsNameIsWrittenForTheLanguage) {
  struct Case {
    std::optional<std::string> name;
    bool keep;
    std::uint8_t language;
    std::string shown;
  };
  const Case cases[] = {
      {"Tavrin", false, 1, "\uD0C0\uBE0C\uB9B0"}, {"Tavrin", false, 2, "\u30BF\u30F4\u30EA\u30F3"},
      {"Tavrin", true, 1, "Tavrin"},             {std::nullopt, false, 3, "Tavrin"},
      {std::nullopt, false, 1, "\uD0C0\uBE0C\uB9B0"}, {"Tavrins", false, 1, "Tavrins"},
      {"Marlow", false, 1, "Marlow"},            {"tavrin", false, 2, "tavrin"},
      {"", false, 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent_display_name(c.name, c.keep, c.language), c.shown) << c.name.value_or("<none>");
  }
}

TEST(AccountSideHelpersTest, CountsResponderAndDictationTimes) {
  struct Case {
    std::string json;
    std::optional<std::uint32_t> count;
  };
  const Case cases[] = {{"7", 7u}, {"7.0", 7u}, {"7.5", std::nullopt}, {"-1", std::nullopt},
                        {"4294967296", std::nullopt}, {"4294967295", 4'294'967'295u}, {R"("7")", std::nullopt}};
  for (const auto& c : cases) {
    auto value = json::parse(c.json);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(json_u32(&*value), c.count) << c.json;
  }
  EXPECT_EQ(json_u32(nullptr), std::nullopt);

  EXPECT_EQ(responder_kind("voice"), ResponderKind::voice);
  EXPECT_EQ(responder_kind("Voice"), ResponderKind::chat);

  using Span = std::optional<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(dictation_span_ms(1799.9, 0.2), Span{});
  EXPECT_EQ(dictation_span_ms(0, 0), (Span{{0, 0}}));
  EXPECT_EQ(dictation_span_ms(1.2344, 0.5), (Span{{1234, 1734}}));
  EXPECT_EQ(dictation_span_ms(-0.001, 1), Span{});
  EXPECT_EQ(dictation_span_ms(std::nan(""), 1), Span{});
}

TEST(AccountSideHelpersTest, EngineCallbackQueuesItsValuesUntilTheEngineCloses) {
  // The engine's own input type: a union holding the value input among others.
  struct OtherInput {};
  using Input = std::variant<OtherInput, EngineValueInput>;
  auto [inputs, engine] = runtime::unbounded_channel<Input>();
  const EngineValueCallback<Input> callback(inputs, 12);
  callback(-3);
  callback(2'147'483'647);
  for (const std::int32_t expected : {-3, 2'147'483'647}) {
    auto next = engine.try_recv();
    ASSERT_TRUE(next.has_value());
    const auto* input = std::get_if<EngineValueInput>(&*next);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->callback_id, 12u);
    EXPECT_EQ(input->value, expected);
  }
  engine.close();
  callback(5);  // dropped, quietly
  EXPECT_FALSE(engine.try_recv().has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol
