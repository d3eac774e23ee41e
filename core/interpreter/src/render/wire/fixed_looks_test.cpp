// The fixed looks of a node byte for byte: cycles, skeletons, spinner turns,
// the bubbles calendar and the chat room style with its sub-records, in a
// node's key 9 and a node update's key 5.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/interpreter/src/render/wire/render_wire.h"

namespace {

namespace cbor = tavrin::render::wire::cbor;
namespace rw = tavrin::interpreter::render::wire;
namespace compile = tavrin::interpreter::compile;
namespace motion = tavrin::interpreter::motion;

std::string hex_written(const std::function<void(cbor::Output&)>& write) {
  cbor::Output out;
  write(out);
  std::string text;
  char digits[3];
  for (auto byte : out) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
    text += digits;
  }
  return text;
}

const compile::ColorValue kBlack = compile::Rgba{0, 0, 0, 1};
// [0, [0, 0, 0, 1.0]]
const std::string kBlackHex = "82008400000" "0FB3FF0000000000000";

rw::ChatRoomStyle plain_style() {
  rw::ChatRoomStyle style;
  style.colors.fill(kBlack);
  style.carried = 1;
  return style;
}

// The keys of the record that `write` writes, read back from its bytes by a
// small walk of the canonical items it can hold.
std::vector<std::uint64_t> record_keys(const std::function<void(cbor::Output&)>& write) {
  cbor::Output out;
  write(out);
  std::size_t at = 0;
  auto head = [&](unsigned& major) {
    const auto first = out.at(at++);
    major = first >> 5;
    const unsigned info = first & 31;
    if (info < 24) return std::uint64_t{info};
    std::uint64_t value = 0;
    const unsigned bytes = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : 8;
    for (unsigned i = 0; i < bytes; ++i) value = (value << 8) | out.at(at++);
    return value;
  };
  std::function<void()> skip = [&] {
    unsigned major = 0;
    const auto value = head(major);
    if (major == 3) at += value;
    if (major == 4) {
      for (std::uint64_t i = 0; i < value; ++i) skip();
    }
    if (major == 5) {
      for (std::uint64_t i = 0; i < 2 * value; ++i) skip();
    }
  };
  unsigned major = 0;
  const auto count = head(major);
  EXPECT_EQ(major, 5u);
  std::vector<std::uint64_t> keys;
  for (std::uint64_t i = 0; i < count; ++i) {
    unsigned key_major = 0;
    keys.push_back(head(key_major));
    skip();
  }
  EXPECT_EQ(at, out.size());
  return keys;
}

TEST(FixedLooks, UsesCyclesAndSkeletonsByteForByte) {
  rw::Skeleton skeleton{kBlack, 4, rw::SkeletonBand{kBlack, 0.5, rw::Cycle{1, rw::Playback::CanonicalFrame}}};
  const struct {
    const char* name;
    std::vector<rw::FixedUse> uses;
    std::string hex;
  } cases[] = {
      {"a stopped sweep of 1.5 s", {rw::FixedShapeSweep{rw::Cycle{1.5, rw::Playback::Stopped}}},
       "81" "8200" "82FB3FF8000000000000" "01"},
      {"a running ellipsis and a spinner at its canonical frame",
       {rw::FixedFormatEllipsis{rw::Cycle{1, rw::Playback::Running}},
        rw::FixedSpinnerTurn{rw::Playback::CanonicalFrame}},
       "82" "8202" "82FB3FF000000000000000" "8205" "02"},
      {"a skeleton: its three keys always",
       {rw::FixedSkeleton{skeleton}},
       "81" "8203" "A3" "00" + kBlackHex + "01FB4010000000000000" "02" "83" + kBlackHex +
           "FB3FE0000000000000" "82FB3FF000000000000002"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex_written([&](cbor::Output& o) { cbor::write_fixed_uses(o, c.uses); }), c.hex) << c.name;
  }
}

TEST(FixedLooks, NodeKeyNineAndUpdateKeyFive) {
  rw::EmittedNode node;
  node.id = 1;
  node.atom = "shape";
  node.fixed_uses = {rw::FixedShapeSweep{rw::Cycle{1.5, rw::Playback::Stopped}}};
  EXPECT_EQ(hex_written([&](cbor::Output& o) { cbor::write_node(o, node); }),
            "A3" "0001" "0165" "7368617065" "09" "81" "8200" "82FB3FF8000000000000" "01");

  // An update that clears the fixed looks still writes key 5, as an empty list.
  rw::NodeUpdate cleared;
  cleared.fixed_uses = std::vector<rw::FixedUse>{};
  EXPECT_EQ(hex_written([&](cbor::Output& o) { cbor::write_node_update(o, cleared); }), "A1" "05" "80");
  // An update that leaves them alone has no key 5.
  EXPECT_EQ(hex_written([&](cbor::Output& o) { cbor::write_node_update(o, rw::NodeUpdate{}); }), "A0");
}

TEST(FixedLooks, ChatRoomStyleWritesItsTenKeysAndOnlyWhatIsSet) {
  // Nothing optional: exactly keys 0 to 9; a running motion mode (0) and
  // empty shadow lists are not written.
  auto plain = plain_style();
  EXPECT_EQ(record_keys([&](cbor::Output& o) { cbor::write_chat_room_style(o, plain); }),
            (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  auto stopped = plain_style();
  stopped.motion_mode = rw::Playback::CanonicalFrame;
  stopped.send_rise = 12;
  stopped.photo_card_shadow = {compile::ShadowLayer{kBlack, 12, 0, 4, 0}};
  stopped.end_call_accent = kBlack;
  EXPECT_EQ(record_keys([&](cbor::Output& o) { cbor::write_chat_room_style(o, stopped); }),
            (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 24, 45, 53}));
}

TEST(FixedLooks, ChatSubRecordsKeepTheirKeys) {
  const auto curve = motion::MotionCurve{std::nullopt, motion::Ease{motion::EaseKind::EaseOut, 0.2},
                                         motion::Repeat::None};
  const struct {
    const char* name;
    std::function<void(cbor::Output&)> write;
    std::vector<std::uint64_t> keys;
  } cases[] = {
      {"typing bounce", [](cbor::Output& o) { cbor::write_typing_bounce(o, rw::TypingBounce{}); }, {0, 1, 2}},
      {"file mark", [](cbor::Output& o) { cbor::write_file_mark(o, rw::standard_file_mark()); },
       {0, 1, 2, 3, 4, 5, 6, 7}},
      {"file mark fills",
       [](cbor::Output& o) { cbor::write_file_mark_fills(o, rw::standard_file_mark().fills); },
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"dictation wave", [](cbor::Output& o) { cbor::write_dictation_wave(o, rw::DictationWave{}); },
       {0, 1, 2, 3, 4}},
      {"dictation morph",
       [&](cbor::Output& o) { cbor::write_dictation_morph(o, rw::DictationMorph{curve, 1, 2, 3, 4}); },
       {0, 1, 2, 3, 4}},
      // Keys 0 and 1 of the arc are not used.
      {"dictation arc", [](cbor::Output& o) { cbor::write_dictation_arc(o, rw::DictationArc{}); },
       {2, 3, 4, 5, 6, 7}},
      {"photo QR chip", [](cbor::Output& o) { cbor::write_photo_qr_chip(o, rw::PhotoQrChip{}); },
       {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(record_keys(c.write), c.keys) << c.name;
}

TEST(FixedLooks, BubblesCalendarMonthsWeeksAndDays) {
  rw::BubblesCalendar calendar;
  rw::CalendarWeek week;
  week[1] = rw::CalendarDay{"2026-12-01", 1, 3};
  calendar.months = {rw::CalendarMonth{"2026-12", "D", {week}}};
  calendar.weekdays = {"S", "M", "T", "W", "T", "F", "S"};
  calendar.colors.fill(kBlack);
  const auto written = hex_written([&](cbor::Output& o) { cbor::write_bubbles_calendar(o, calendar); });
  // Key 0: one month [key, title, [week]]; the week starts with an empty day.
  const std::string month = "81" "83" "67" "323032362D3132" "6144" "81" "87" "F6" "83" "6A" "323032362D31322D3031" "01" "03";
  EXPECT_EQ(written.substr(0, 2 + 2 + month.size()), "A8" "00" + month);
  EXPECT_EQ(record_keys([&](cbor::Output& o) { cbor::write_bubbles_calendar(o, calendar); }),
            (std::vector<std::uint64_t>{0, 1, 2, 5, 6, 7, 8, 9}));

  calendar.today_key = "2026-12-17";
  calendar.selected_key = "2026-12-01";
  calendar.press = rw::PressVisual{};
  EXPECT_EQ(record_keys([&](cbor::Output& o) { cbor::write_bubbles_calendar(o, calendar); }),
            (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST(FixedLooksDeathTest, OutOfRangeValuesAreOurOwnFault) {
  rw::BubblesCalendar no_month;
  no_month.colors.fill(kBlack);
  EXPECT_DEATH(hex_written([&](cbor::Output& o) { cbor::write_bubbles_calendar(o, no_month); }), "");
  rw::BubblesCalendar beyond = no_month;
  beyond.months.resize(1);
  beyond.shown_month = 1;
  EXPECT_DEATH(hex_written([&](cbor::Output& o) { cbor::write_bubbles_calendar(o, beyond); }), "");
  const std::vector<rw::FixedUse> twice = {rw::FixedSpinnerTurn{}, rw::FixedSpinnerTurn{}};
  EXPECT_DEATH(hex_written([&](cbor::Output& o) { cbor::write_fixed_uses(o, twice); }), "");
  EXPECT_DEATH(hex_written([](cbor::Output& o) { cbor::write_cycle(o, rw::Cycle{1, rw::Playback{3}}); }), "");
}

}  // namespace
