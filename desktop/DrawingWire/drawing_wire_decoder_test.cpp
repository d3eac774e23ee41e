#include "desktop/DrawingWire/drawing_wire_decoder.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::hex;

DrawingWireFault malformed(std::int32_t at, const char* text) { return Malformed{at, text}; }

std::optional<DrawingWireFault> messages_fault(const char* bytes) {
  auto got = DrawingWireDecoder::messages(hex(bytes));
  if (got) return std::nullopt;
  return got.error();
}

TEST(DrawingWireDecoder, EnvelopesAreReadWholeAndStrictly) {
  struct Case {
    const char* bytes;
    std::optional<DrawingWireFault> fault;
  };
  const Case cases[] = {
      {"83 03 01 82 F6 80", std::nullopt},
      {"83 03 01 83 F6 80 05", std::nullopt},  // a third body place is skipped
      {"", Truncated{0}},
      {"83 03 01 82 F6 80 00", TrailingBytes{6}},
      {"83 04 01 82 F6 80", UnsupportedVersion{4}},
      {"81 04", UnsupportedVersion{4}},  // the version is checked before the length
      {"82 03 01", malformed(0, "an envelope of version, form and body")},
      {"83 03 00 82 F6 80", malformed(2, "the form this function carries")},
      {"80", malformed(0, "an envelope that starts with the format version")},
      {"A0", malformed(0, "an array")},
      {"83 03 01 80", malformed(3, "an array that holds every place of its form")},
      {"83 03 01 81 F6", malformed(3, "an array that holds every place of its form")},
      {"83 03 01 82 82 0C 60 80", malformed(5, "no answer: the call sent no message that has one")},
      {"83 03 01 82 82 18 E5 60 80", UnknownKind{229}},
      {"83 03 01 82 F6 81 81 06", UnknownKind{6}},
      {"83 03 01 82 F6 81 81 18 55", UnknownKind{85}},
      {"83 03 01 82 F6 81 81 00", UnknownKind{0}},
      {"83 03 01 82 F6 81 80", malformed(6, "an array that holds every place of its form")},
      {"83 03 01 82 F6 81 82 01 00", malformed(6, "an array that holds every place of its form")},
  };
  for (const auto& c : cases) EXPECT_EQ(messages_fault(c.bytes), c.fault) << c.bytes;
}

TEST(DrawingWireDecoder, MessagesOfTheKindsReadHere) {
  auto got = DrawingWireDecoder::messages(hex(
      "83 03 01 82 F6 8C"
      " 81 05"                       // AccountEnded
      " 82 05 07"                    // AccountEnded, the extra place skipped
      " 84 01 07 09 43 83 18 1C"  // Render, window 7, instance 9, 3 bytes
      " 83 02 07 41 00"              // WindowChange
      " 83 03 07 09"                 // InstanceGone
      " 84 0F 0B 07 A4 00 61 54 01 61 4D 02 62 4F 4B 03 61 43"  // AlertConfirmation
      " 83 10 07 A2 00 61 54 01 61 43"                       // AlertNotice without message
      " 82 18 1A 82 01 02"           // AppLockCoverChanged: Standing, wire 2 = Unavailable
      " 82 18 4B 02"                 // WindowAppearance Dark
      " 82 18 4C F6"                 // AppIcon absent
      " 83 18 4F 05 F5"              // ChatPhotoDragStaged
      " 81 18 43"                    // the update window's end
      ));
  ASSERT_TRUE(got) << to_string(got.error());
  ASSERT_EQ(got->size(), 12u);
  const auto& m = *got;
  EXPECT_EQ(m[0], ToDrawing(to_drawing::AccountEnded{}));
  EXPECT_EQ(m[1], ToDrawing(to_drawing::AccountEnded{}));
  EXPECT_EQ(m[2], ToDrawing(to_drawing::Render{WindowId{7}, ScreenInstanceNumber{9}, {0x83, 0x18, 0x1C}}));
  EXPECT_EQ(m[3], ToDrawing(to_drawing::WindowChange{WindowId{7}, {0x00}}));
  EXPECT_EQ(m[4], ToDrawing(to_drawing::InstanceGone{WindowId{7}, ScreenInstanceNumber{9}}));
  EXPECT_EQ(m[5], ToDrawing(to_drawing::AlertConfirmation{AlertRequestId{11}, WindowId{7}, {"T", "M", "OK", "C"}}));
  EXPECT_EQ(m[6], ToDrawing(to_drawing::AlertNotice{WindowId{7}, {"T", std::nullopt, "C"}}));
  EXPECT_EQ(m[7], ToDrawing(to_drawing::AppLockCoverChanged{AppLockStanding{AppLockControls::Unavailable}}));
  EXPECT_EQ(m[8], ToDrawing(to_drawing::WindowAppearance{AppearanceMode::Dark}));
  EXPECT_EQ(m[9], ToDrawing(to_drawing::AppIcon{}));
  EXPECT_EQ(m[10], ToDrawing(to_drawing::ChatPhotoDragStaged{ChatPhotoDragId{5}, true}));
  EXPECT_EQ(m[11], ToDrawing(to_drawing::Updater{updater::End{}}));
}

TEST(DrawingWireDecoder, AskedAnswersMustMatchTheSentKind) {
  const auto form = answer_forms::native_text;
  auto fault = [&](const char* bytes) -> std::optional<DrawingWireFault> {
    auto got = DrawingWireDecoder::asked(hex(bytes), form);
    if (got) return std::nullopt;
    return got.error();
  };
  EXPECT_EQ(fault("83 03 01 82 F6 80"), malformed(4, "the answer of the message that was sent"));
  EXPECT_EQ(fault("83 03 01 82 82 0B 60 80"), malformed(5, "the answer of the message that was sent"));
  EXPECT_EQ(fault("83 03 01 82 82 18 E5 60 80"), DrawingWireFault(UnknownKind{229}));
  EXPECT_EQ(fault("83 03 01 82 81 0C 80"), malformed(4, "an array that holds every place of its form"));
  auto got = DrawingWireDecoder::asked(hex("83 03 01 82 83 0C 62 68 69 07 81 81 05"), form);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->answer, std::optional<std::string>("hi"));
  ASSERT_EQ(got->messages.size(), 1u);
  auto none = DrawingWireDecoder::asked(hex("83 03 01 82 82 0C F6 80"), form);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->answer, std::nullopt);
}

TEST(DrawingWireDecoder, PureAnswersCarryNoMessage) {
  const auto form = answer_forms::running_version;
  auto got = DrawingWireDecoder::pure_answer(hex("83 03 01 82 82 18 CC 65 31 2E 31 2E 32 80"), form);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, std::optional<std::string>("1.1.2"));
  auto refused = DrawingWireDecoder::pure_answer(hex("83 03 01 82 82 18 CC F6 81 81 05"), form);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), malformed(8, "no message: the answer of a pure question carries none"));
}

TEST(DrawingWireDecoder, StartOutcomes) {
  const auto form = answer_forms::launch;
  auto outcome = [&](const char* answer) {
    return DrawingWireDecoder::asked(hex(std::string("83 03 01 82 82 01 ") + answer + " 80"), form);
  };
  auto native = outcome("82 01 82 04 60");
  ASSERT_TRUE(native);
  EXPECT_EQ(native->answer, StartOutcome(Refused{NativeStartRefusal{""}}));
  auto started = outcome("84 00 07 82 FB 40 59 00 00 00 00 00 00 FB 40 49 00 00 00 00 00 00 19 01 F4");
  ASSERT_TRUE(started);
  EXPECT_EQ(started->answer, StartOutcome(Started{7, std::pair(100.0, 50.0), Ticks(500 * 10000)}));
  auto ledger = outcome("82 01 82 01 83 01 61 61 61 62");
  ASSERT_TRUE(ledger);
  EXPECT_EQ(ledger->answer,
            StartOutcome(Refused{VeskLedgerError{VeskLedgerError::Case::Malformed, "a", "b"}}));
  auto needs = outcome("82 01 82 03 82 02 83 81 02 83 07 61 68 61 73 82 0B 61 6F");
  ASSERT_TRUE(needs);
  CaptureStartError expected{CaptureStartErrorCase::Refused, "",
                             {{CaptureNeedCase::ScreenData, "", ""},
                              {CaptureNeedCase::UnknownSurface, "h", "s"},
                              {CaptureNeedCase::FrameOption, "o", ""}}};
  EXPECT_EQ(needs->answer, StartOutcome(Refused{expected}));

  struct Case {
    const char* answer;
    DrawingWireFault fault;
  };
  const Case refusals[] = {
      {"81 02", malformed(7, "a case of the start's outcome")},
      {"82 01 82 05 60", malformed(9, "a case of the start's refusal")},
      {"82 01 82 00 82 05 60", malformed(11, "a case of the core start's error")},
      {"82 01 82 01 82 02 60", malformed(11, "a case of the vesk ledger's error")},
      {"82 01 82 02 81 04", malformed(11, "a case of the frame registry's error")},
      {"82 01 82 03 82 06 60", malformed(11, "a case of the capture start's error")},
      {"82 01 82 03 82 02 81 81 01", malformed(14, "a case of what a capture frame waits for")},
  };
  for (const auto& c : refusals) {
    auto got = outcome(c.answer);
    ASSERT_FALSE(got) << c.answer;
    EXPECT_EQ(got.error(), c.fault) << c.answer;
  }
}

TEST(DrawingWireSchema, KindsToCore) {
  int admitted = 0;
  for (std::uint64_t k = 0; k <= 300; ++k) admitted += schema::is_kind_to_core(k) ? 1 : 0;
  EXPECT_EQ(admitted, 226 - 41);
  EXPECT_TRUE(schema::is_kind_to_core(1));
  EXPECT_TRUE(schema::is_kind_to_core(226));
  EXPECT_FALSE(schema::is_kind_to_core(217));
  EXPECT_FALSE(schema::is_kind_to_core(15));
  EXPECT_FALSE(schema::is_kind_to_core(0));
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
