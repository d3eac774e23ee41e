#include "desktop/DrawingWire/protected.h"

#include <gtest/gtest.h>

#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/WireBytes/testing/cbor_builder.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;

C batch(std::vector<C> messages) { return C::arr({C::u(3), C::u(1), C::arr({C::null(), C::arr(messages)})}); }
C answer(std::uint64_t kind, C value) {
  return C::arr({C::u(3), C::u(1), C::arr({C::arr({C::u(kind), std::move(value)}), C::arr({})})});
}

TEST(ProtectedDecoder, ScreensAndPanels) {
  const auto got = DrawingWireDecoder::messages(batch({
      C::arr({C::u(4), C::u(2), C::raw({0x43, 0x83, 0x18, 0x1C})}),
      C::arr({C::u(13), C::u(2)}),
      C::arr({C::u(80), C::u(7), C::t("sheet"), C::null(), C::f(0.5), C::arr({}), C::arr({})}),
      C::arr({C::u(81), C::u(7), C::u(2)}),
      C::arr({C::u(83), C::u(7)}),
  }).bytes());
  ASSERT_TRUE(got) << to_string(got.error());
  EXPECT_EQ(got->at(0), ToDrawing(to_drawing::Protected{protected_screen::Render{2, {0x83, 0x18, 0x1C}}}));
  EXPECT_EQ(got->at(1), ToDrawing(to_drawing::Protected{protected_screen::WindowPresent{2}}));
  EXPECT_EQ(got->at(2), ToDrawing(to_drawing::ProtectedPanel{protected_panel::Present{7, "sheet", std::nullopt, 0.5, {}, {}}}));
  EXPECT_EQ(got->at(3), ToDrawing(to_drawing::ProtectedPanel{protected_panel::Show{7, 2}}));
  EXPECT_EQ(got->at(4), ToDrawing(to_drawing::ProtectedPanel{protected_panel::Dismiss{7}}));

  // [81, 7, 3]: the message array starts at byte 6 (81 takes two bytes), the showing at byte 10.
  const auto bad = DrawingWireDecoder::messages(batch({C::arr({C::u(81), C::u(7), C::u(3)})}).bytes());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), DrawingWireFault(Malformed{10, "a showing of a protected panel"}));
}

TEST(ProtectedDecoder, AttachAnswersAndPanelEvents) {
  const auto panel = DrawingWireDecoder::asked(answer(219, C::arr({C::u(4)})).bytes(), answer_forms::protected_panel_attach);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->answer.which, ProtectedAttachCase::NotFrameless);
  const auto screen = DrawingWireDecoder::asked(answer(80, C::arr({C::u(4)})).bytes(), answer_forms::protected_attach);
  ASSERT_FALSE(screen);
  EXPECT_EQ(std::get<Malformed>(screen.error()).expected, "a case of the protected attach");
  const auto attached = DrawingWireDecoder::asked(answer(80, C::arr({C::u(0), C::t("extra")})).bytes(), answer_forms::protected_attach);
  ASSERT_TRUE(attached);
  EXPECT_EQ(attached->answer, (ProtectedAttach{ProtectedAttachCase::Attached, std::nullopt}));

  struct Case {
    ProtectedPanelEvent event;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {{ProtectedPanelFieldKeys::GivenUp}, {0x82, 0x01, 0x01}},
      {{ProtectedPanelPressEnd::Released}, {0x82, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    DrawingWireBuffer buffer;
    c.event.write_to(buffer);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.written().begin(), buffer.written().end()), c.bytes);
  }
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
