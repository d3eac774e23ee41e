#include "core/app-binding/drawing_wire/instance_reports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/to_core.h"

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes from hex pairs separated by spaces.
Bytes hex(const std::string& text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

const std::string kF64One = "FB 3F F0 00 00 00 00 00 00";    // 1.0
const std::string kF64Half = "FB 3F E0 00 00 00 00 00 00";   // 0.5
const std::string kF64Nan = "FB 7F F8 00 00 00 00 00 00";

// [3, 0, [kind, [0, 7], places ...]]: a report about screen instance 7.
Bytes report(const std::string& kind_and_count, const std::string& places) {
  return hex("83 03 00 " + kind_and_count + " 82 00 07 " + places);
}

InstanceReport decoded_report(const Bytes& bytes) {
  auto decoded = decode_message(bytes);
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().display_text());
  if (!decoded) return {};
  const auto* report = decoded->get_if<InstanceReport>();
  EXPECT_NE(report, nullptr);
  return report ? *report : InstanceReport{};
}

std::string fault(const Bytes& bytes) {
  auto decoded = decode_message(bytes);
  return decoded ? "decoded" : decoded.error().display_text();
}

TEST(InstanceReports, EachKindReadsItsPlaces) {
  // 16: {0: 4, 1: "tap", 3: 9}
  auto dispatch = decoded_report(report("83 10", "A3 00 04 01 63 74 61 70 03 09"));
  EXPECT_EQ(dispatch.target, (ReportTarget{ReportTarget::Owner::screen, 7}));
  EXPECT_EQ(std::get<Dispatch>(dispatch.report).event, (RenderEvent{4, "tap", std::nullopt, 9}));
  // 17: node 5, "value_local", {"a": [true, null]}
  auto write = decoded_report(report("85 11", "05 6B 76 61 6C 75 65 5F 6C 6F 63 61 6C A1 61 61 82 F5 F6"));
  const auto& local = std::get<WriteLocal>(write.report);
  EXPECT_EQ(local.node, 5u);
  EXPECT_EQ(local.prop, "value_local");
  EXPECT_EQ(local.value.kind(), JsonValue::Kind::Object);
  // 18: node 2, "hé", caret 4294967295
  EXPECT_EQ(std::get<TextEdited>(decoded_report(report("85 12", "02 63 68 C3 A9 1A FF FF FF FF")).report),
            (TextEdited{2, "hé", 4294967295u}));
  EXPECT_EQ(std::get<SetRegion>(decoded_report(report("84 13", kF64One + " " + kF64Half)).report),
            (SetRegion{1.0, 0.5}));
  EXPECT_EQ(std::get<OpenLink>(decoded_report(report("85 18 1C", "03 61 61 61 62")).report),
            (OpenLink{3, "a", "b"}));
  // 118 from a protected surface: {0: 2, 1: 3, 2: true, 3: 1.0, 4: "<", 5: ">"}
  auto clock = decoded_report(hex("83 03 00 83 18 76 82 01 02 A6 00 02 01 03 02 F5 03 " + kF64One +
                                  " 04 61 3C 05 61 3E"));
  EXPECT_EQ(clock.target, (ReportTarget{ReportTarget::Owner::protected_screen, 2}));
  clock_text::ClockFormat asked{1.0, "<", ">", 2, 3, true};
  EXPECT_EQ(std::get<ClockTextAsked>(clock.report).clock, asked);
  // 128: [[4, 0.5, "later place"], [6, 1.0]] and the empty list
  EXPECT_EQ(std::get<NodesVisible>(
                decoded_report(report("83 18 80", "82 83 04 " + kF64Half + " 61 78 82 06 " + kF64One)).report)
                .nodes,
            (std::vector<VisibleNode>{{4, 0.5}, {6, 1.0}}));
  EXPECT_TRUE(std::get<NodesVisible>(decoded_report(report("83 18 80", "80")).report).nodes.empty());
  EXPECT_EQ(std::get<ReportStep>(decoded_report(report("84 18 AF", "05 01")).report),
            (ReportStep{5, StepDirection::down}));
  auto scroll = std::get<ScrollMeasured>(
      decoded_report(report("86 18 C5", "09 " + kF64Nan + " " + kF64One + " F4")).report);
  EXPECT_EQ(scroll.node, 9u);
  EXPECT_TRUE(std::isnan(scroll.distance_to_end));
  EXPECT_FALSE(scroll.at_rest);
}

// A gesture sample with every key 0..9 (the floats 1.0) and, optionally,
// key 10; `skip` leaves one key out.
std::string gesture_sample(int skip = -1, const std::string& phase = "02", const std::string& rows = "") {
  std::string body;
  int count = 0;
  for (int key = 0; key <= 9; ++key) {
    if (key == skip) continue;
    ++count;
    char head[4];
    std::snprintf(head, sizeof head, "%02X", key);
    body += std::string(head) + " " + (key == 0 ? phase : kF64One) + " ";
  }
  if (!rows.empty()) {
    ++count;
    body += "0A " + rows + " ";
  }
  char map[9];
  std::snprintf(map, sizeof map, "%02X", 0xA0 + count);
  return std::string(map) + " " + body;
}

TEST(InstanceReports, GestureSamplesAndTheirRows) {
  auto gesture = std::get<ReportGesture>(decoded_report(report("84 18 AE", "03 " + gesture_sample())).report);
  EXPECT_EQ(gesture.node, 3u);
  EXPECT_EQ(gesture.sample.phase, 2);
  EXPECT_EQ(gesture.sample.extent_height, 1.0);
  EXPECT_TRUE(gesture.sample.rows.empty());
  auto with_rows = std::get<ReportGesture>(
      decoded_report(report("84 18 AE", "03 " + gesture_sample(-1, "02", "81 83 08 " + kF64Half + " " + kF64One)))
          .report);
  EXPECT_EQ(with_rows.sample.rows, (std::vector<GestureRow>{{8, 0.5, 1.0}}));
}

TEST(InstanceReports, FaultsNameWhatWasExpected) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      // A render event without its node, then without its name.
      {report("83 10", "A2 01 61 78 02 F6"), "expected a render event with a node at byte 8"},
      {report("83 10", "A1 00 04"), "expected a render event with an event name at byte 8"},
      {report("83 10", "A2 01 61 78 00 04"), "expected record keys in ascending order at byte 12"},
      {report("85 12", "02 60 1B 00 00 00 01 00 00 00 00"), "expected an unsigned integer of 32 bits at byte 10"},
      {report("83 18 76", "A1 00 03"), "expected a case of a clock's kind at byte 11"},
      {report("83 18 76", "A1 01 00"), "expected the key KIND of `clock_format` at byte 9"},
      {report("83 18 76", "A2 00 02 01 04"), "expected a case of a clock's style at byte 13"},
      {report("83 18 80", "81 81 04"), "expected an array that holds every place of its form at byte 10"},
      {report("84 18 AE", "03 " + gesture_sample(9)), "expected the key EXTENT_HEIGHT of `gesture_sample` at byte 10"},
      {report("84 18 AE", "03 " + gesture_sample(2)), "expected the key START_Y of `gesture_sample` at byte 10"},
      {report("84 18 AE", "03 " + gesture_sample(-1, "04")), "expected a phase of a gesture at byte 12"},
      {report("84 18 AF", "05 02"), "expected a direction of a step at byte 10"},
      {report("86 18 C5", "09 " + kF64One + " " + kF64One + " F6"), "expected a boolean at byte 28"},
      // The target: a third owner, and a missing target.
      {hex("83 03 00 82 13 82 02 07"), "expected a case of the report's target at byte 6"},
      {hex("83 03 00 81 13"), "expected an array that holds every place of its form at byte 3"},
      // A region whose height is missing.
      {report("83 13", kF64One), "expected an array that holds every place of its form at byte 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(fault(c.bytes), c.text);
}

}  // namespace
}  // namespace tavrin::drawing_wire
