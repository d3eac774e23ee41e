#include "desktop/DrawingWire/window_records.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/cbor_builder.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing::hex;

template <class T>
std::variant<T, DrawingWireFault> read_all(const std::vector<std::uint8_t>& bytes, T (*read)(DrawingWireReader&)) {
  try {
    DrawingWireReader reader(bytes);
    T value = read(reader);
    reader.finish();
    return value;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

TEST(WindowDecoder, Reports) {
  using V = std::variant<WindowReport, DrawingWireFault>;
  EXPECT_EQ(read_all(hex("81 00"), decode::window_report), V(WindowReceived{}));
  EXPECT_EQ(read_all(hex("82 01 81 01"), decode::window_report), V(WindowRefused{WindowAlreadyOpen{}}));
  EXPECT_EQ(read_all(hex("82 01 83 00 02 60"), decode::window_report),
            V(WindowRefused{WindowNotALength{WindowMeasure::TitleBand, ""}}));
  EXPECT_EQ(read_all(hex("81 02"), decode::window_report), V(Malformed{1, "a case of the window report"}));
  EXPECT_EQ(read_all(hex("82 01 83 00 05 60"), decode::window_report), V(Malformed{4, "a measure of a window"}));
}

TEST(WindowDecoder, BoundsAndPlaces) {
  auto bounds = [](double left, double width) {
    return C::arr({C::f(left), C::f(0), C::f(width), C::f(1)}).bytes();
  };
  using B = std::variant<WindowPixelBounds, DrawingWireFault>;
  EXPECT_EQ(read_all(bounds(-10, 1), decode::window_bounds), B(WindowPixelBounds{-10, 0, 1, 1}));
  const char* pixels = "a whole number of pixels that a signed integer of 32 bits holds";
  EXPECT_EQ(read_all(bounds(0, 0), decode::window_bounds), B(Malformed{19, "an extent of at least one pixel"}));
  EXPECT_EQ(read_all(bounds(0, -1), decode::window_bounds), B(Malformed{19, "an extent of at least one pixel"}));
  EXPECT_EQ(read_all(bounds(0.5, 1), decode::window_bounds), B(Malformed{1, pixels}));
  EXPECT_EQ(read_all(bounds(2147483648.0, 1), decode::window_bounds), B(Malformed{1, pixels}));
  using P = std::variant<std::optional<WindowPlace>, DrawingWireFault>;
  EXPECT_EQ(read_all(hex("F6"), decode::optional_window_place), P(std::optional<WindowPlace>()));
  EXPECT_EQ(read_all(C::arr({C::arr({C::f(0), C::f(0), C::f(1), C::f(1)})}).bytes(), decode::optional_window_place),
            P(Malformed{0, "an array that holds every place of its form"}));
}

TEST(PlacementDecoder, ModalsColumnsAndAnswers) {
  C body = C::arr({C::f(0), C::f(0), C::f(-5), C::f(10)});
  using M = std::variant<ModalPlaces, DrawingWireFault>;
  EXPECT_EQ(read_all(C::arr({C::f(120), C::null(), body, C::null()}).bytes(), decode::modal_places),
            M(ModalPlaces{120, std::nullopt, PlacementFrame{0, 0, -5, 10}, std::nullopt}));
  // The modal placement is a pure question: its batch carries no message.
  C batch = C::arr({C::u(3), C::u(1), C::arr({C::arr({C::u(194), C::arr({C::null(), body, body})}), C::arr({})})});
  auto got = DrawingWireDecoder::pure_answer(batch.bytes(), answer_forms::centered_column_part_frames);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->footer, (PlacementFrame{0, 0, -5, 10}));
  EXPECT_FALSE(got->header);
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
