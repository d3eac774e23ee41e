#include "core/app-binding/drawing_wire/shared_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin::drawing_wire {
namespace {

using Bytes = std::vector<std::uint8_t>;

Result<ReportTarget> target(const Bytes& bytes) {
  cbor::Reader reader{std::span<const std::uint8_t>(bytes)};
  cbor::Places places(0, 1);
  return read_report_target(reader, places);
}

TEST(ReportTarget, Cases) {
  EXPECT_EQ(*target({0x82, 0x00, 0x07}), (ReportTarget{ReportTarget::Owner::screen, 7}));
  EXPECT_EQ(*target({0x82, 0x01, 0x07}), (ReportTarget{ReportTarget::Owner::protected_screen, 7}));
  EXPECT_EQ(*target({0x83, 0x00, 0x07, 0x61, 'x'}), (ReportTarget{ReportTarget::Owner::screen, 7}));
  EXPECT_EQ(target({0x82, 0x02, 0x07}).error().display_text(),
            "expected a case of the report's target at byte 1");
  EXPECT_EQ(target({0x81, 0x00}).error().display_text(),
            "expected an array that holds every place of its form at byte 0");
  EXPECT_EQ(target({0x80}).error().display_text(),
            "expected an array that holds every place of its form at byte 0");
  EXPECT_EQ(target({0x82, 0x00, 0xFB, 0xBF, 0xF0, 0, 0, 0, 0, 0, 0}).error().display_text(),
            "expected an unsigned integer at byte 2");
}

Bytes frame_bytes(int count) {
  Bytes bytes = {static_cast<std::uint8_t>(0x80 | count)};
  for (int i = 0; i < count; ++i) {
    const double value = i + 1;
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    bytes.push_back(0xFB);
    for (int b = 7; b >= 0; --b) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return bytes;
}

TEST(PlacementFrame, ReadsFourNumbersAndSkipsMore) {
  const Bytes five = frame_bytes(5);
  cbor::Reader reader{std::span<const std::uint8_t>(five)};
  auto frame = read_placement_frame(reader);
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->x, 1.0);
  EXPECT_EQ(frame->height, 4.0);
  EXPECT_TRUE(reader.at_end());

  const Bytes three = frame_bytes(3);
  cbor::Reader short_reader{std::span<const std::uint8_t>(three)};
  EXPECT_EQ(read_placement_frame(short_reader).error().display_text(),
            "expected an array that holds every place of its form at byte 0");

  const Bytes empty = {0x80};
  cbor::Reader list_reader{std::span<const std::uint8_t>(empty)};
  auto list = read_placement_frames(list_reader);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
}

}  // namespace
}  // namespace tavrin::drawing_wire
