// Both ends of the drawing wire for real: the core's batch encoder into the
// desktop's decoders, and the desktop's writer into the core's decoder.

#include <gtest/gtest.h>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/to_core.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/window_messages.h"

namespace {

namespace core = tavrin::drawing_wire;
namespace dw = tavrin::desktop::drawing_wire;

TEST(DrawingWireCross, CoreBatchesIntoTheDesktopsDecoders) {
  core::Batch batch;
  batch.messages = {
      core::ToDrawing(core::RenderMessage{7, 9, {0x83, 0x18, 0x1C}}),
      core::ToDrawing(core::WindowChange{7, {1, 2}}),
      core::ToDrawing(core::InstanceGone{7, 9}),
      core::ToDrawing(core::AccountEnded{}),
      core::ToDrawing(core::AnswerLinkReceived{}),
      core::ToDrawing(core::WindowAppearance{core::WindowAppearance::Mode::dark}),
  };
  auto got = dw::DrawingWireDecoder::messages(core::encode_batch(batch));
  ASSERT_TRUE(got) << dw::to_string(got.error());
  const std::vector<dw::ToDrawing> expected = {
      dw::to_drawing::Render{dw::WindowId{7}, dw::ScreenInstanceNumber{9}, {0x83, 0x18, 0x1C}},
      dw::to_drawing::WindowChange{dw::WindowId{7}, {1, 2}},
      dw::to_drawing::InstanceGone{dw::WindowId{7}, dw::ScreenInstanceNumber{9}},
      dw::to_drawing::AccountEnded{},
      dw::to_drawing::AnswerLinkReceived{},
      dw::to_drawing::WindowAppearance{dw::AppearanceMode::Dark},
  };
  EXPECT_EQ(*got, expected);
}

TEST(DrawingWireCross, CoreAnswersIntoTheDesktopsAnswerForms) {
  core::Batch started;
  started.answer = core::ToCoreAnswer(
      1, core::StartOutcome{core::StartOutcome::Launched{42, core::WindowContentSize{800, 600}, 1500}});
  auto launched = dw::DrawingWireDecoder::asked(core::encode_batch(started), dw::answer_forms::launch);
  ASSERT_TRUE(launched) << dw::to_string(launched.error());
  EXPECT_EQ(launched->answer, dw::StartOutcome(dw::Started{42, std::pair(800.0, 600.0), dw::Ticks(1500 * 10000)}));

  core::Batch refused;
  refused.answer = core::ToCoreAnswer(1, core::StartOutcome{core::StartRefusal::native("no display")});
  auto no = dw::DrawingWireDecoder::asked(core::encode_batch(refused), dw::answer_forms::launch);
  ASSERT_TRUE(no) << dw::to_string(no.error());
  EXPECT_EQ(no->answer, dw::StartOutcome(dw::Refused{dw::NativeStartRefusal{"no display"}}));

  core::Batch version;
  version.answer = core::ToCoreAnswer(204, core::OptionalTextAnswer{std::string("1.1.2")});
  auto v = dw::DrawingWireDecoder::pure_answer(core::encode_batch(version), dw::answer_forms::running_version);
  ASSERT_TRUE(v) << dw::to_string(v.error());
  EXPECT_EQ(*v, std::optional<std::string>("1.1.2"));

  // An answer in a batch the desktop reads as answering nothing is refused.
  auto misplaced = dw::DrawingWireDecoder::messages(core::encode_batch(version));
  ASSERT_FALSE(misplaced);
  EXPECT_EQ(dw::description(misplaced.error()), "expected no answer: the call sent no message that has one at byte 5");
}

TEST(DrawingWireCross, TheDesktopsMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  const dw::TextTypeface face{"Noto Sans KR", 400, 500, 700, 700};
  auto launch = core::decode_message(
      writer.launch(16, 32769, dw::LaunchPurpose::PresentsScreen, dw::AppActivity::Inactive, std::nullopt,
                    std::string("2.40"), face)
          .bytes);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->kind(), 1u);
  const auto* l = launch->get_if<core::Launch>();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->wake_window, 16u);
  EXPECT_EQ(l->wake_message, 32769u);
  EXPECT_EQ(l->web_view_engine_version, std::optional<std::string>("2.40"));
  ASSERT_TRUE(l->text_typeface);
  EXPECT_EQ(l->text_typeface->family, "Noto Sans KR");
  EXPECT_EQ(l->text_typeface->semibold, 700);

  auto args = std::vector<dw::NativeArgument>{dw::NativeArgument::text("x"), *dw::NativeArgument::whole(-3)};
  auto native = core::decode_message(writer.native_text("chat.count", args).bytes);
  ASSERT_TRUE(native);
  const auto* n = native->get_if<core::NativeText>();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->key, "chat.count");
  EXPECT_EQ(n->arguments, (std::vector<core::NativeArgument>{std::string("x"), std::int64_t{-3}}));

  auto fault = core::decode_message(writer.drawing_fault("a line").bytes);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->get_if<core::DrawingFault>()->text, "a line");

  struct Told {
    std::span<const std::uint8_t> bytes;
    std::uint64_t kind;
  };
  for (const auto& told : {Told{writer.user_input().bytes, 8}}) {
    auto got = core::decode_message(told.bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind(), told.kind);
  }
  auto activity = core::decode_message(writer.app_activity(dw::AppActivity::Inactive).bytes);
  ASSERT_TRUE(activity);
  EXPECT_EQ(activity->kind(), 6u);
  auto link = core::decode_message(writer.link_received("tavrin://x").bytes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->kind(), 13u);
  auto running = core::decode_message(writer.running_version().bytes);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->kind(), 204u);
}

TEST(DrawingWireCross, WindowMessagesIntoTheCoresDecoder) {
  dw::ToCoreWriter writer;
  dw::WindowMessages windows(writer);
  const std::uint8_t arrangement[] = {1, 2, 3};
  dw::CenteredColumnNumbers numbers{};
  numbers[0] = 8;
  const std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> messages = [&] {
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint64_t>> out;
    auto keep = [&](std::span<const std::uint8_t> b, std::uint64_t kind) { out.emplace_back(std::vector(b.begin(), b.end()), kind); };
    keep(windows.window_opened(dw::WindowId{1}, 77, {1280, 800, 28.0}).bytes, 2);
    keep(windows.window_metrics(dw::WindowId{1}, {1280, 800, std::nullopt}).bytes, 3);
    keep(windows.window_visible(dw::WindowId{1}, true).bytes, 4);
    keep(windows.window_closed(dw::WindowId{1}).bytes, 5);
    keep(windows.window_blockers(dw::WindowId{1}, 32)->bytes, 7);
    keep(windows.window_command(dw::WindowId{1}, {dw::WindowCommandCase::Tab, 2}).bytes, 9);
    keep(windows.default_action(dw::WindowId{1}, std::nullopt).bytes, 11);
    keep(windows.modal_card_placement(300, 500, std::nullopt, dw::ModalBody{}, 12.0)->bytes, 23);
    keep(windows.window_place(arrangement)->bytes, 25);
    keep(windows.window_place_settled(arrangement, {-10, 20, 800, 600}, false)->bytes, 26);
    keep(windows.window_key(dw::WindowId{1}, false).bytes, 27);
    keep(windows.window_capture_exclusion(dw::WindowId{1}, true).bytes, 29);
    keep(windows.centered_column_part_frames({400, 900}, std::nullopt, {400, 300}, std::nullopt, numbers, 700.0)->bytes, 194);
    keep(windows.centered_column_part_fitting_height({}, std::nullopt, {400, 300}, std::nullopt, numbers, std::nullopt)->bytes, 195);
    keep(windows.pane_width_drag(dw::WindowId{1}, 320.5, true).bytes, 196);
    return out;
  }();
  for (const auto& [bytes, kind] : messages) {
    auto got = core::decode_message(bytes);
    ASSERT_TRUE(got) << "kind " << kind;
    EXPECT_EQ(got->kind(), kind);
  }
}

}  // namespace
