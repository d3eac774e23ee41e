// The camera, the update window, pictures, gesture answers and issue media
// picks: the smaller families of the drawing wire.

#include <gtest/gtest.h>

#include "desktop/DrawingWire/camera.h"
#include "desktop/DrawingWire/drawing_wire_decoder.h"
#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/updater.h"
#include "desktop/DrawingWire/batch_test_support.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;
using testing_batches::answer;
using testing_batches::one;
using testing_batches::refusal;

C labels(std::initializer_list<std::pair<std::uint64_t, C>> entries) { return C::map(entries); }

TEST(CameraDecoder, PanelsStatesAndScanCovers) {
  const C all = labels({{0, C::t("Close")}, {1, C::t("Take")}, {2, C::t("Switch")}, {3, C::t("None")}, {7, C::u(1)}});
  auto panel = one(C::arr({C::u(52), C::u(4), C::u(9), all}));
  ASSERT_TRUE(panel) << to_string(panel.error());
  EXPECT_EQ(*panel, ToDrawing(to_drawing::Camera{camera::Panel{CameraViewNumber{4}, ChatFeedId{9},
                                                               {"Close", "Take", "Switch", "None"}}}));
  EXPECT_EQ(refusal(C::arr({C::u(52), C::u(4), C::u(9),
                            labels({{0, C::t("Close")}, {1, C::t("Take")}, {3, C::t("None")}})})),
            "a camera panel's labels with the switch control's");

  struct Case {
    C state;
    std::optional<CameraViewState> expected;
    const char* refusal;
  };
  const Case states[] = {
      {C::arr({C::u(0)}), camera_view_state::Dark{}, ""},
      {C::arr({C::u(1), C::b(true)}), camera_view_state::Live{true}, ""},
      {C::arr({C::u(3)}), camera_view_state::Down{}, ""},
      {C::arr({C::u(1)}), std::nullopt, "an array that holds every place of its form"},
      {C::arr({C::u(4)}), std::nullopt, "a case of a camera view's state"},
  };
  for (const auto& c : states) {
    auto got = one(C::arr({C::u(53), C::u(4), c.state}));
    if (c.expected) {
      ASSERT_TRUE(got) << to_string(got.error());
      EXPECT_EQ(*got, ToDrawing(to_drawing::Camera{camera::ViewState{CameraViewNumber{4}, *c.expected}}));
    } else {
      EXPECT_EQ(refusal(C::arr({C::u(53), C::u(4), c.state})), c.refusal);
    }
  }

  const C origin = C::arr({C::u(7), C::u(2), C::u(30)});
  const C scan = labels({{0, C::t("Scan")}, {1, C::t("Hold")}, {2, C::t("None")}, {3, C::t("Close")}});
  auto cover = one(C::arr({C::u(54), C::u(5), origin, scan}));
  ASSERT_TRUE(cover) << to_string(cover.error());
  EXPECT_EQ(*cover, ToDrawing(to_drawing::Camera{camera::ScanCover{
                        CameraViewNumber{5}, {WindowId{7}, ScreenInstanceNumber{2}, RenderNodeNumber{30}},
                        {"Scan", "Hold", "None", "Close"}}}));
  EXPECT_EQ(refusal(C::arr({C::u(54), C::u(5), origin, labels({{1, C::t("Hold")}})})),
            "a scan cover's labels with the title");
}

C content(std::initializer_list<std::pair<std::uint64_t, C>> entries) { return C::map(entries); }

TEST(UpdaterDecoder, StatesWithTheWindowsContent) {
  const C offer = C::map({{0, C::t("1.2.0")}, {1, C::t("b42")}});  // the version first
  const C bare = content({{0, C::t("Update")}, {5, C::arr({C::u(0)})}, {9, C::t("Check")}});
  struct Case {
    C state;
    UpdateState expected;
  };
  const UpdateOffer o{"b42", "1.2.0", {}};
  const Case cases[] = {
      {C::arr({C::u(0)}), update_state::Idle{}},
      {C::arr({C::u(3), offer}), update_state::Offered{o}},
      {C::arr({C::u(4), offer, C::u(10), C::u(100)}), update_state::Fetching{o, 10, 100}},
      {C::arr({C::u(5), offer, C::b(true)}), update_state::Staged{o, true}},
      {C::arr({C::u(7), C::t("network")}), update_state::Failed{"network"}},
  };
  for (const auto& c : cases) {
    auto got = one(C::arr({C::u(66), c.state, bare}));
    ASSERT_TRUE(got) << to_string(got.error());
    const auto& changed = std::get<updater::StateChanged>(std::get<to_drawing::Updater>(*got).message);
    EXPECT_EQ(changed.state, c.expected);
    // Absent texts stay absent, lists empty: no defaults are made up.
    EXPECT_EQ(changed.content, (UpdateWindowContent{"Update", {}, {}, {}, {}, update_progress::None{}, {}, {}, {},
                                                    "Check"}));
  }

  auto full = one(C::arr({C::u(66), C::arr({C::u(1)}),
                          content({{0, C::t("Update")}, {2, C::t("second")}, {4, C::arr({C::t("a line")})},
                                   {5, C::arr({C::u(2), C::u(10), C::u(0), C::t("10 B")})},
                                   {7, C::arr({C::map({{0, C::u(1)}, {1, C::t("Install")}})})},
                                   {9, C::t("Check")}, {12, C::null()}})}));
  ASSERT_TRUE(full) << to_string(full.error());
  const auto& c = std::get<updater::StateChanged>(std::get<to_drawing::Updater>(*full).message).content;
  EXPECT_EQ(c.second_text, std::optional<std::string>("second"));
  EXPECT_EQ(c.lines, std::vector<std::string>{"a line"});
  const auto& received = std::get<update_progress::Received>(c.progress);
  EXPECT_EQ(received.maximum(), 1u);  // a total of 0 counts as 1
  EXPECT_EQ(c.required_buttons, (std::vector<UpdateWindowButton>{{UpdateWindowCommand::Install, "Install"}}));

  const std::pair<C, const char*> refusals[] = {
      {C::arr({C::u(66), C::arr({C::u(3), C::map({{0, C::t("1.2.0")}})}), bare}), "the key BUILD of `update_offer`"},
      {C::arr({C::u(66), C::arr({C::u(6), C::map({{1, C::t("b42")}})}), bare}), "the key VERSION of `update_offer`"},
      {C::arr({C::u(66), C::arr({C::u(8)}), bare}), "a case of the updater's state"},
      {C::arr({C::u(66), C::arr({C::u(0)}), content({{0, C::t("U")}, {9, C::t("C")}})}),
       "the key PROGRESS of `update_window_content`"},
      {C::arr({C::u(66), C::arr({C::u(0)}), content({{5, C::arr({C::u(1)})}})}),
       "the key HEADLINE of `update_window_content`"},
      {C::arr({C::u(66), C::arr({C::u(0)}), content({{0, C::t("U")}, {5, C::arr({C::u(3)})}, {9, C::t("C")}})}),
       "a case of the update window's progress"},
      {C::arr({C::u(66), C::arr({C::u(0)}),
               content({{0, C::t("U")}, {5, C::arr({C::u(0)})}, {6, C::arr({C::map({{1, C::t("x")}})})},
                        {9, C::t("C")}})}),
       "the key COMMAND of `update_window_button`"},
      {C::arr({C::u(66), C::arr({C::u(0)}),
               content({{0, C::t("U")}, {5, C::arr({C::u(0)})},
                        {6, C::arr({C::map({{0, C::u(4)}, {1, C::t("x")}})})}, {9, C::t("C")}})}),
       "a command of an update window's button"},
  };
  for (const auto& [message, expected] : refusals) EXPECT_EQ(refusal(message), expected);

  auto began = DrawingWireDecoder::asked(answer(189, C::u(3)).bytes(), answer_forms::update_install);
  ASSERT_TRUE(began);
  EXPECT_EQ(began->answer, UpdateInstallStart::Unconfirmed);
  auto four = DrawingWireDecoder::asked(answer(189, C::u(4)).bytes(), answer_forms::update_install);
  ASSERT_FALSE(four);
  EXPECT_EQ(std::get<Malformed>(four.error()).expected, "a case of an install's start");
}

TEST(PictureDecoder, AnswersOfPicturesAndPixelSides) {
  auto none = DrawingWireDecoder::asked(answer(115, C::null()).bytes(), answer_forms::picture);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->answer, std::nullopt);
  auto png = DrawingWireDecoder::asked(answer(136, C::arr({C::u(0), C::arr({C::u(1), C::raw({0x42, 1, 2})})})).bytes(),
                                       answer_forms::chat_feed_picture);
  ASSERT_TRUE(png) << to_string(png.error());
  EXPECT_EQ(png->answer, (ImagePicture{PictureFormat::Png, PictureEncoded{{1, 2}}}));
  auto file = DrawingWireDecoder::asked(
      answer(181, C::arr({C::u(1), C::arr({C::u(0), C::t("/p.jpg"), C::u(8)})})).bytes(),
      answer_forms::agent_page_picture);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->answer, (ImagePicture{PictureFormat::Jpeg, PictureFile{"/p.jpg", PictureHold{8}}}));

  // The answer's kind takes bytes 5 and 6, its value starts at byte 7.
  struct Case {
    C value;
    DrawingWireFault fault;
  };
  const Case cases[] = {
      {C::arr({C::u(3), C::arr({C::u(1), C::raw({0x40})})}), Malformed{8, "a case of a picture's format"}},
      {C::arr({C::u(0), C::arr({C::u(2)})}), Malformed{10, "a case of a picture's content"}},
      {C::arr({C::u(1), C::arr({C::u(0), C::t("/p"), C::u(0)})}), Malformed{14, "a picture's hold, which is never 0"}},
  };
  for (const auto& c : cases) {
    auto got = DrawingWireDecoder::asked(answer(115, c.value).bytes(), answer_forms::picture);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.fault);
  }
  auto side = DrawingWireDecoder::pure_answer(answer(112, C::u(1ULL << 32)).bytes(), answer_forms::image_pixel_side);
  ASSERT_FALSE(side);
  EXPECT_EQ(std::get<Malformed>(side.error()).expected, "an unsigned integer of 32 bits");
  auto bound = DrawingWireDecoder::pure_answer(answer(113, C::u(4096)).bytes(), answer_forms::picture_side_bound);
  ASSERT_TRUE(bound);
  EXPECT_EQ(*bound, 4096u);
}

TEST(PictureDecoder, PagePictureAnswers) {
  auto item = one(C::arr({C::u(62), C::u(3), C::map({{0, C::u(2)}, {1, C::u(0)}}), C::u(0)}));
  ASSERT_TRUE(item) << to_string(item.error());
  EXPECT_EQ(*item, ToDrawing(to_drawing::AgentPagePictureAnswered{AgentPagePicturesNumber{3}, {2, 0u},
                                                                  PagePictureAnswer::Stands}));
  auto figure = one(C::arr({C::u(62), C::u(3), C::map({{0, C::u(2)}}), C::u(1)}));
  ASSERT_TRUE(figure);
  const auto& answered = std::get<to_drawing::AgentPagePictureAnswered>(*figure);
  EXPECT_EQ(answered.place.item, std::nullopt);
  EXPECT_NE(answered.place, (PagePicturePlace{2, 0u}));  // no item differs from item 0
  EXPECT_EQ(refusal(C::arr({C::u(62), C::u(3), C::map({{1, C::u(4)}}), C::u(0)})),
            "the key BLOCK of `page_picture_place`");
  EXPECT_EQ(refusal(C::arr({C::u(62), C::u(3), C::map({{0, C::u(2)}}), C::u(2)})), "a case of a page picture's answer");
}

TEST(GestureAndIssueMedia, OutcomesAndPicks) {
  struct Case {
    C value;
    std::optional<GestureOutcome> expected;
    const char* refusal;
  };
  const Case cases[] = {
      {C::arr({C::u(0)}), GestureTaken{}, ""},
      {C::arr({C::u(1), C::arr({C::u(0), C::u(2), C::t("not a length")})}),
       GestureRefused{GestureNotALength{GestureMeasure::RowHeight, "not a length"}}, ""},
      {C::arr({C::u(1), C::arr({C::u(1)})}), GestureRefused{GestureItemTakesNoInput{}}, ""},
      {C::arr({C::u(2)}), std::nullopt, "a case of the gesture outcome"},
      {C::arr({C::u(1), C::arr({C::u(2)})}), std::nullopt, "a case of the gesture report's error"},
      {C::arr({C::u(1), C::arr({C::u(0), C::u(3), C::t("x")})}), std::nullopt, "a measure of a gesture sample"},
  };
  for (const auto& c : cases) {
    auto got = DrawingWireDecoder::asked(answer(174, c.value).bytes(), answer_forms::report_gesture);
    if (c.expected) {
      ASSERT_TRUE(got) << to_string(got.error());
      EXPECT_EQ(got->answer, *c.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(std::get<Malformed>(got.error()).expected, c.refusal);
    }
  }

  auto most = one(C::arr({C::u(27), C::u(4), C::u(9), C::u(255)}));
  ASSERT_TRUE(most);
  EXPECT_EQ(*most, ToDrawing(to_drawing::IssueMediaPick{4, WindowId{9}, 255}));
  // [27, 4, 9, 0]: the limit sits at byte 11.
  for (std::uint64_t limit : {0ULL, 256ULL}) {
    auto got = one(C::arr({C::u(27), C::u(4), C::u(9), C::u(limit)}));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), DrawingWireFault(Malformed{11, "a limit of 1 to 255 files"}));
  }
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
