#include "desktop/DrawingWire/window_messages.h"

#include <gtest/gtest.h>

#include <cmath>

#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;

TEST(WindowMessages, BlockersCommandsAndMetrics) {
  ToCoreWriter writer;
  WindowMessages w(writer);
  EXPECT_EQ(to_hex(w.window_blockers(WindowId{1}, 32)->bytes), "83 03 00 83 07 01 81 05");
  EXPECT_EQ(to_hex(w.window_blockers(WindowId{1}, 0)->bytes), "83 03 00 83 07 01 80");
  EXPECT_EQ(to_hex(w.window_blockers(WindowId{1}, 1 | 16)->bytes), "83 03 00 83 07 01 82 00 04");
  EXPECT_FALSE(w.window_blockers(WindowId{1}, 64));
  EXPECT_EQ(to_hex(w.window_command(WindowId{2}, {WindowCommandCase::Tab, 3}).bytes), "83 03 00 83 09 02 82 05 03");
  EXPECT_EQ(to_hex(w.window_command(WindowId{2}, {WindowCommandCase::Back, 0}).bytes), "83 03 00 83 09 02 81 01");
  EXPECT_EQ(to_hex(w.window_metrics(WindowId{2}, {800, 600, std::nullopt}).bytes).substr(0, 20), "83 03 00 83 03 02 A2");
  EXPECT_EQ(to_hex(w.window_metrics(WindowId{2}, {800, 600, 28.0}).bytes).substr(0, 20), "83 03 00 83 03 02 A3");
  EXPECT_EQ(w.window_opened(WindowId{2}, 77, {1, 1, std::nullopt}).answer.kind, 2u);
}

TEST(WindowMessages, PlacesAndArrangements) {
  ToCoreWriter writer;
  WindowMessages w(writer);
  std::vector<std::uint8_t> key(1024, 7);
  EXPECT_TRUE(w.window_place(std::span(key.data(), 1)));
  EXPECT_TRUE(w.window_place(key));
  EXPECT_FALSE(w.window_place({}));
  key.push_back(7);
  EXPECT_EQ(w.window_place(key).error().text, "An arrangement of displays is a key of 1 to 1024 bytes.");
  const std::uint8_t one[] = {9};
  EXPECT_EQ(w.window_place_settled(one, {0, 0, 0, 10}, false).error().argument, "place");
  auto settled = w.window_place_settled(one, {-10, 0, 1, 1}, true);
  ASSERT_TRUE(settled);
  EXPECT_EQ(to_hex(settled->bytes).substr(0, 47), "83 03 00 84 18 1A 41 09 84 FB C0 24 00 00 00 00");
}

TEST(WindowMessages, PlacementQuestions) {
  ToCoreWriter writer;
  WindowMessages w(writer);
  EXPECT_EQ(w.modal_card_placement(std::nan(""), 10, std::nullopt, {}, std::nullopt).error().argument, "width");
  auto modal = w.modal_card_placement(300, 500, std::nullopt, ModalBody{}, 12.0);
  ASSERT_TRUE(modal);
  EXPECT_EQ(to_hex(modal->bytes),
            "83 03 00 85 17 82 FB 40 72 C0 00 00 00 00 00 FB 40 7F 40 00 00 00 00 00 F6 81 01 FB 40 28 00 00 00 00 00 00");
  CenteredColumnNumbers gap_only{};
  gap_only[0] = 8.0;
  auto column = w.centered_column_part_frames({100, 100}, std::nullopt, {10, 10}, std::nullopt, gap_only, std::nullopt);
  ASSERT_TRUE(column);
  EXPECT_NE(to_hex(column->bytes).find("A1 00 FB 40 20"), std::string::npos);
  auto none = w.centered_column_part_fitting_height({}, std::nullopt, {10, 10}, std::nullopt, {}, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_NE(to_hex(none->bytes).find("A0 F6"), std::string::npos);
  CenteredColumnNumbers infinite{};
  infinite[6] = INFINITY;
  EXPECT_EQ(w.centered_column_part_frames({1, 1}, std::nullopt, {1, 1}, std::nullopt, infinite, std::nullopt).error().text,
            "A number of a centered column is finite.");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
