#include "desktop/DrawingWire/screen_reports.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

const ScreenTarget kStanding = ScreenTarget::standing(ScreenInstanceNumber{3});

TEST(ScreenReports, FixedBytesOfQuestionsStepsAndTargets) {
  ToCoreWriter writer;
  ScreenReports s(writer);
  EXPECT_EQ(to_hex(s.picture_side_bound().bytes), "83 03 00 81 18 71");
  auto side = s.image_pixel_side(512);
  EXPECT_EQ(to_hex(side.bytes), "83 03 00 82 18 70 19 02 00");
  EXPECT_EQ(side.answer.kind, 112u);
  EXPECT_EQ(to_hex(s.report_step(kStanding, RenderNodeNumber{9}, StepDirection::Decrement).bytes),
            "83 03 00 84 18 AF 82 00 03 09 01");
  EXPECT_EQ(to_hex(s.report_step(ScreenTarget::protected_surface(5), RenderNodeNumber{9}, StepDirection::Increment).bytes),
            "83 03 00 84 18 AF 82 01 05 09 00");
  EXPECT_EQ(to_hex(s.nodes_visible(kStanding, {}).bytes), "83 03 00 83 18 80 82 00 03 80");
  EXPECT_EQ(to_hex(s.picture_released(PictureHold{4}).bytes), "83 03 00 82 18 74 04");
  const auto picture = s.picture(kStanding, RenderNodeNumber{9}, "src", PictureHold{4});
  EXPECT_EQ(to_hex(picture.bytes), "83 03 00 85 18 73 82 00 03 09 63 73 72 63 04");
  EXPECT_EQ(picture.answer.kind, 115u);
  EXPECT_EQ(to_hex(s.image_unreadable(kStanding, RenderNodeNumber{9}, "src", PictureHold{4}).bytes),
            "83 03 00 85 18 75 82 00 03 09 63 73 72 63 04");
}

TEST(ScreenReports, EventsCountTheirMembers) {
  ToCoreWriter writer;
  ScreenReports s(writer);
  EXPECT_EQ(to_hex(s.dispatch(kStanding, {RenderNodeNumber{9}, "tap", std::nullopt, std::nullopt}).bytes),
            "83 03 00 83 10 82 00 03 A2 00 09 01 63 74 61 70");
  EXPECT_EQ(to_hex(s.dispatch(kStanding, {RenderNodeNumber{9}, "tap", WrittenJson::from(true), 7}).bytes),
            "83 03 00 83 10 82 00 03 A4 00 09 01 63 74 61 70 02 F5 03 07");
  EXPECT_EQ(to_hex(s.write_local(kStanding, RenderNodeNumber{9}, "v", WrittenJson::null()).bytes),
            "83 03 00 85 11 82 00 03 09 61 76 F6");

  ClockFormat format;
  format.kind = ClockKind::Ago;
  EXPECT_EQ(to_hex(s.clock_text(kStanding, format).bytes), "83 03 00 83 18 76 82 00 03 A1 00 02");
  format.style = ClockStyle::Short;
  format.bare_seconds = true;
  format.suffix = "ago";
  EXPECT_EQ(to_hex(s.clock_text(kStanding, format).bytes),
            "83 03 00 83 18 76 82 00 03 A4 00 02 01 03 02 F5 05 63 61 67 6F");
}

TEST(ScreenReports, GestureSamplesWriteRowsOnlyWhenThereAreSome) {
  ToCoreWriter writer;
  ScreenReports s(writer);
  GestureSample sample;
  sample.phase = GesturePhase::Ended;
  const std::string without = to_hex(s.report_gesture(kStanding, RenderNodeNumber{9}, sample).bytes);
  // [3, 0, [174, [0, 3], 9, {10 members}]]; nine floats of nine bytes follow key 0.
  EXPECT_EQ(without.substr(0, 38), "83 03 00 84 18 AE 82 00 03 09 AA 00 02");
  sample.rows = {};
  EXPECT_EQ(to_hex(s.report_gesture(kStanding, RenderNodeNumber{9}, sample).bytes), without);
  sample.rows = {{RenderNodeNumber{4}, 0, 40}};
  const auto with = s.report_gesture(kStanding, RenderNodeNumber{9}, sample);
  const std::string hex = to_hex(with.bytes);
  EXPECT_EQ(hex.substr(30, 2), "AB");
  EXPECT_EQ(hex.substr(hex.size() - 65), "0A 81 83 04 FB 00 00 00 00 00 00 00 00 FB 40 44 00 00 00 00 00 00");
  EXPECT_EQ(with.answer.kind, 174u);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
