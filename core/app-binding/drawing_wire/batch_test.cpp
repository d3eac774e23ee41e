#include "core/app-binding/drawing_wire/batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Batch, EmptyTakeIsSixBytes) {
  EXPECT_EQ(encode_batch(Batch{}), (Bytes{0x83, 0x03, 0x01, 0x82, 0xF6, 0x80}));
}

TEST(Batch, RunningVersionAnswer) {
  Batch batch;
  batch.answer = ToCoreAnswer(204, OptionalTextAnswer{std::string(kRunningVersion)});
  EXPECT_EQ(encode_batch(batch), (Bytes{0x83, 0x03, 0x01, 0x82, 0x82, 0x18, 0xCC, 0x65, '1', '.', '1',
                                        '.', '2', 0x80}));
}

TEST(Batch, ToldMessageWithPendingMessages) {
  Batch batch;
  batch.messages.push_back(ToDrawing(AccountEnded{}));
  batch.messages.push_back(ToDrawing(InstanceGone{2, 3}));
  EXPECT_EQ(encode_batch(batch), (Bytes{0x83, 0x03, 0x01, 0x82, 0xF6, 0x82, 0x81, 0x05, 0x83, 0x03, 0x02, 0x03}));
}

TEST(Batch, TwentyFourMessagesGetATwoByteHead) {
  Batch batch;
  for (int i = 0; i < 24; ++i) batch.messages.push_back(ToDrawing(AnswerLinkReceived{}));
  const Bytes bytes = encode_batch(batch);
  ASSERT_GT(bytes.size(), 7u);
  EXPECT_EQ(bytes[5], 0x98);
  EXPECT_EQ(bytes[6], 24);
}

TEST(Batch, PaletteAnswerReadsBack) {
  Batch batch;
  batch.answer = ToCoreAnswer(203, TextListAnswer{chat_reaction_palette()});
  const Bytes bytes = encode_batch(batch);
  cbor::Reader reader{std::span<const std::uint8_t>(bytes)};
  ASSERT_TRUE(reader.enter_array());
  ASSERT_EQ(*reader.read_unsigned(), 3u);
  ASSERT_EQ(*reader.read_unsigned(), 1u);
  ASSERT_TRUE(reader.enter_array());
  ASSERT_TRUE(reader.enter_array());
  EXPECT_EQ(*reader.read_unsigned(), 203u);
  auto texts = reader.read_text_list();
  ASSERT_TRUE(texts) << texts.error();
  ASSERT_EQ(texts->size(), 7u);
  EXPECT_EQ((*texts)[0], "\xF0\x9F\x91\x8D");
  EXPECT_EQ((*texts)[1], "\xE2\x9D\xA4\xEF\xB8\x8F");
  EXPECT_EQ((*texts)[6], "\xF0\x9F\x94\xA5");
}

TEST(Batch, StartOutcomes) {
  Batch launched;
  launched.answer = ToCoreAnswer(
      1, StartOutcome{StartOutcome::Launched{1, WindowContentSize{-0.0, 2.0}, UINT64_MAX}});
  const Bytes bytes = encode_batch(launched);
  const Bytes expected = {0x83, 0x03, 0x01, 0x82, 0x82, 0x01, 0x84, 0x00, 0x01, 0x82, 0xFB, 0, 0, 0, 0, 0,
                          0,    0,    0,    0xFB, 0x40, 0,    0,    0,    0,    0,    0,    0,    0x1B, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80};
  EXPECT_EQ(bytes, expected);

  Batch refused;
  refused.answer = ToCoreAnswer(1, StartOutcome{StartRefusal::native("x")});
  EXPECT_EQ(encode_batch(refused),
            (Bytes{0x83, 0x03, 0x01, 0x82, 0x82, 0x01, 0x82, 0x01, 0x82, 0x04, 0x61, 'x', 0x80}));
  EXPECT_EQ(StartRefusal::native("x").printed(), "native: x");
  EXPECT_EQ(StartRefusal::capture_registry_not_read().printed(),
            "capture_registry: a release build does not read the frame registry");
}

TEST(Batch, WindowAnswers) {
  struct Case {
    ToCoreAnswer answer;
    Bytes value;
  };
  const std::vector<Case> cases = {
      {ToCoreAnswer(2, WindowReportAnswer{}), {0x81, 0x00}},
      {ToCoreAnswer(2, WindowReportAnswer{WindowReportAnswer::Kind::not_taken, 0, {}}), {0x82, 0x01, 0x81, 0x01}},
      {ToCoreAnswer(3, WindowReportAnswer{WindowReportAnswer::Kind::fault, 1, "t"}),
       {0x82, 0x01, 0x83, 0x00, 0x01, 0x61, 't'}},
      {ToCoreAnswer(11, DefaultActionAnswer{}), {0xF6}},
      {ToCoreAnswer(11, DefaultActionAnswer{std::pair<std::uint64_t, std::uint64_t>{7, 300}}),
       {0x82, 0x07, 0x19, 0x01, 0x2C}},
  };
  for (const Case& c : cases) {
    Batch batch;
    batch.answer = c.answer;
    Bytes expected = {0x83, 0x03, 0x01, 0x82, 0x82, static_cast<std::uint8_t>(c.answer.kind())};
    expected.insert(expected.end(), c.value.begin(), c.value.end());
    expected.push_back(0x80);
    EXPECT_EQ(encode_batch(batch), expected);
  }
  // The app core's start failure: reason 0 with the failure's kind and text.
  Batch refused;
  refused.answer = ToCoreAnswer(1, StartOutcome{StartRefusal{StartRefusalReason::core, 3, {"v"}}});
  EXPECT_EQ(encode_batch(refused),
            (Bytes{0x83, 0x03, 0x01, 0x82, 0x82, 0x01, 0x82, 0x01, 0x82, 0x00, 0x82, 0x03, 0x61, 'v', 0x80}));
  EXPECT_EQ((StartRefusal{StartRefusalReason::core, 3, {"v"}}.printed()), "core: v");
}

}  // namespace
}  // namespace tavrin::drawing_wire
