#include "desktop/DrawingWire/figure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/batch_test_support.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing_batches::answer;
using testing::to_hex;

C bytes_of(std::size_t n) {
  std::vector<std::uint8_t> raw;
  if (n < 24) {
    raw.push_back(static_cast<std::uint8_t>(0x40 + n));
  } else {
    raw = {0x58, static_cast<std::uint8_t>(n)};
  }
  raw.resize(raw.size() + n, 7);
  return C::raw(raw);
}

template <class T>
std::string refusal(const Decoded<AskedBatch<T>>& got) {
  if (got) return "accepted";
  return std::get<Malformed>(got.error()).expected;
}

TEST(VeskDecoder, StillImagesHoldFourBytesForEveryPixel) {
  const auto& form = answer_forms::vesk_figure_still_image;
  auto image = DrawingWireDecoder::asked(answer(60, C::arr({C::u(2), C::u(3), bytes_of(24)})).bytes(), form);
  ASSERT_TRUE(image) << to_string(image.error());
  EXPECT_EQ((*image->answer).pixels.size(), 24u);
  auto empty = DrawingWireDecoder::asked(answer(60, C::arr({C::u(0), C::u(0), bytes_of(0)})).bytes(), form);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->answer, (VeskStillImage{0, 0, {}}));
  auto none = DrawingWireDecoder::asked(answer(60, C::null()).bytes(), form);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->answer, std::nullopt);

  const char* four = "an image with four bytes for every pixel of its size";
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(60, C::arr({C::u(2), C::u(3), bytes_of(23)})).bytes(), form)), four);
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(60, C::arr({C::u(0), C::u(3), bytes_of(4)})).bytes(), form)), four);
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(
                answer(60, C::arr({C::u(UINT32_MAX), C::u(UINT32_MAX), bytes_of(16)})).bytes(), form)),
            four);
  // The answer's kind takes bytes 5 and 6; the image's array head is byte 7.
  auto at = DrawingWireDecoder::asked(answer(60, C::arr({C::u(1), C::u(1), bytes_of(3)})).bytes(), form);
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error(), DrawingWireFault(Malformed{7, four}));
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(67, C::null()).bytes(), answer_forms::vesk_unassigned_image)),
            "an array");
}

TEST(VeskDecoder, PresentationsDevicesAndLiveEnds) {
  auto live = DrawingWireDecoder::asked(answer(57, C::arr({C::u(2), C::u(2), C::u(9)})).bytes(),
                                        answer_forms::vesk_figure_presentation);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->answer, (VeskPresentation{VeskPresentationKind::Live, VeskPresentationTransition::GlyphSwap, 9}));
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(57, C::arr({C::u(3), C::u(0), C::u(0)})).bytes(),
                                              answer_forms::vesk_figure_presentation)),
            "a case of what a figure shows");
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(57, C::arr({C::u(0), C::u(3), C::u(0)})).bytes(),
                                              answer_forms::vesk_figure_presentation)),
            "a case of a figure's transition");

  const auto& device = answer_forms::vesk_device_for_compositor;
  auto seven = DrawingWireDecoder::asked(answer(76, C::arr({C::u(7), C::u(5)})).bytes(), device);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->answer, (VeskDeviceHandOver{7, 5}));
  EXPECT_EQ(refusal(DrawingWireDecoder::asked(answer(76, C::arr({C::u(0), C::u(5)})).bytes(), device)),
            "the value of a pointer, which is not zero");
  for (const C& value : {C::arr({}), C::arr({C::u(1), C::u(2)})}) {
    auto ended = DrawingWireDecoder::asked(answer(75, value).bytes(), answer_forms::vesk_live_end);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->answer, VeskLiveEnded{});
  }
}

TEST(VeskMessages, FixedBytesAndRefusedNumbers) {
  ToCoreWriter writer;
  VeskMessages v(writer);
  EXPECT_EQ(to_hex(v.pointer_released(VeskFigureNumber{3}).bytes), "83 03 00 82 18 40 03");
  EXPECT_EQ(to_hex(v.scale(VeskFigureNumber{1}, 1.5f)->bytes), "83 03 00 83 18 38 01 FB 3F F8 00 00 00 00 00 00");
  EXPECT_EQ(v.scale(VeskFigureNumber{1}, std::numeric_limits<float>::infinity()).error(),
            (ArgumentFault{"scale", "A number of a figure is finite."}));
  EXPECT_EQ(to_hex(v.device_for_compositor().bytes), "83 03 00 81 18 4C");

  // Nothing is written for a refused point: the buffer keeps the last message.
  const auto before = to_hex(v.close(VeskFigureNumber{2}).bytes);
  auto nan = v.contains(VeskFigureNumber{2}, {std::nanf(""), 0}, {10, 10});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.error().argument, "point");
  EXPECT_EQ(to_hex(writer.buffer().written()), before);

  VeskFigureTraits traits{"g", "n", "m", "c", "v", "a", 64, std::nullopt, VeskFraming::Stage, VeskMode::Idle};
  const std::string without = to_hex(v.open(VeskFigureNumber{1}, traits)->bytes);
  // A map of 9 members: keys 0 to 6, then 8 and 9.
  EXPECT_EQ(without.substr(21, 2), "A9");
  EXPECT_EQ(without.substr(without.size() - 11), "08 01 09 01");
  traits.canvas_size = 80;
  EXPECT_EQ(to_hex(v.update(VeskFigureNumber{1}, traits)->bytes).substr(21, 2), "AA");
  VeskFigureTraits nan_size = traits;
  nan_size.size = std::nanf("");
  EXPECT_FALSE(v.open(VeskFigureNumber{1}, nan_size));
  VeskFigureTraits same = nan_size;
  EXPECT_EQ(same, nan_size);  // sizes compare NaN equal to NaN

  EXPECT_FALSE(v.unassigned_image(0));
  EXPECT_FALSE(v.live_start(VeskFigureNumber{1}, 0, 10, 10));
  EXPECT_EQ(to_hex(v.live_start(VeskFigureNumber{1}, 0x1000, 10, 10)->bytes), "83 03 00 85 18 49 01 19 10 00 0A 0A");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
