#include "core/app-binding/drawing_wire/chart_menu_questions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/batch.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

using testing::cbor2_message;
using testing::cbor2_messages;
using testing::feature_of;
using testing::fault_of;

TEST(ChartMenuQuestions, EachKindReadsItsPlaces) {
  const auto bytes = cbor2_messages({
      "[192, [0, ['a', 'b'], [1.5, -2.0], '%'], 320.0]",
      "[193, [3, [['p', 1.0, 2.0, 'extra']], None, 'y'], 300.0, [[10.0, 4.0], [12.0, 5.0]]]",
      "[216, [0.0, 1.0, 2.0, 3.0], [4.0, 5.0, 6.0, 7.0], [50.0, 10.0], [80.0, 90.0], 1]",
      "[218, [[0.0, 0.0, 1.0, 1.0]], [2, 44.5]]",
      "[218, [], [1], 'later place']",
  });
  const auto texts = feature_of<AgentPageChartTexts>(bytes[0]);
  EXPECT_EQ(texts.plot, PageChartPlot(PageChartSeries{0, {"a", "b"}, {1.5, -2.0}, "%"}));
  EXPECT_EQ(texts.width, 320.0);

  const auto frames = feature_of<AgentPageChartFrames>(bytes[1]);
  EXPECT_EQ(frames.plot, PageChartPlot(PageChartScatter{{{"p", 1.0, 2.0}}, std::nullopt, "y"}));
  EXPECT_EQ(frames.face_sizes, (std::vector<FaceSize>{{10, 4}, {12, 5}}));

  const auto menu = feature_of<ChatBubbleMenuFrames>(bytes[2]);
  EXPECT_EQ(menu.first_ground, (PlacementFrame{0, 1, 2, 3}));
  EXPECT_EQ(menu.second_ground, (PlacementFrame{4, 5, 6, 7}));
  EXPECT_EQ(menu.palette, (FaceSize{50, 10}));
  EXPECT_EQ(menu.menu, (FaceSize{80, 90}));
  EXPECT_EQ(menu.edge, ChatBubbleMenuEdge::second);

  const auto pressed = feature_of<ChatBubbleMenuPressed>(bytes[3]);
  EXPECT_EQ(pressed.frames, (std::vector<PlacementFrame>{{0, 0, 1, 1}}));
  EXPECT_EQ(pressed.press, (ChatBubbleMenuPress{ChatBubbleMenuPress::Case::at, 44.5}));
  EXPECT_EQ(feature_of<ChatBubbleMenuPressed>(bytes[4]).press.where, ChatBubbleMenuPress::Case::card);
}

TEST(ChartMenuQuestions, FaultsNameTheirExpectation) {
  struct Case {
    std::string body;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"[192, [4, [], [], None], 1.0]", "a case of a chart's plot"},
      {"[192, [1, ['a'], [1], None], 1.0]", "a 64-bit float"},
      {"[192, [2, ['a'], [1.0]], 1.0]", "an array that holds every place of its form"},
      {"[193, [0, [], [], None], 1.0]", "an array that holds every place of its form"},
      {"[216, [0.0, 0.0, 1.0, 1.0], [0.0, 0.0, 1.0, 1.0], [1.0, 1.0], [1.0, 1.0], 2]",
       "an edge of a chat bubble's menu"},
      {"[218, [], [3]]", "a case of where a chat bubble's menu was asked"},
      {"[218, [], [2]]", "an array that holds every place of its form"},
  };
  const auto bytes = [&] {
    std::vector<std::string> bodies;
    for (const Case& c : cases) bodies.push_back(c.body);
    return cbor2_messages(bodies);
  }();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(fault_of(bytes[i]).find(cases[i].fault), std::string::npos)
        << cases[i].body << " gave " << fault_of(bytes[i]);
  }
}

std::vector<std::uint8_t> answer_bytes(std::uint64_t kind, FeatureAnswer answer) {
  render::wire::cbor::Output out;
  ToCoreAnswer(kind, std::move(answer)).encode_fields(out);
  return out;
}

TEST(ChartMenuQuestions, AnswersTravelInTheirForms) {
  const PageChartFrames frames{
      200,
      100,
      {ChartBar{{1, 2, 3, 4}, 2, 0.5}, ChartLine{{{0, 0}, {1, 1}}, 2}, ChartDot{{5, 5}, 3, PageChartInk::axis, 1},
       ChartArc{{0, 0}, 10, 2, -90, 180, 1}, ChartStrokes{{{{0, 0}}, {}}, 1, PageChartInk::muted},
       ChartTextMark{1, {0, 0, 10, 10}, true}}};
  const std::vector<std::vector<std::uint8_t>> values = {
      answer_bytes(192, {PageChartTextsAnswer{{{"one line", 12, PageChartWeight::medium, PageChartInk::text_primary,
                                               std::nullopt},
                                              {"wraps", 11, PageChartWeight::regular, PageChartInk::ink, 40.0}}}}),
      answer_bytes(193, {PageChartFramesAnswer{PageChartFrames{200, 100, {}}}}),
      answer_bytes(193, {PageChartFramesAnswer{frames}}),
      answer_bytes(193, {PageChartFramesAnswer{}}),
      answer_bytes(216, {ChatBubbleMenuPlacesAnswer{ChatBubbleMenuPlaces{
                            {0, 0, 1, 1}, {2, 2, 3, 3}, ChatBubbleMenuCorner::top_right,
                            ChatBubbleMenuCorner::bottom_left}}}),
      answer_bytes(218, {ChatBubbleMenuPressedAnswer{ChatBubbleMenuPressedPart{ChatBubbleMenuPressedPart::Case::face, 3}}}),
      answer_bytes(218, {ChatBubbleMenuPressedAnswer{ChatBubbleMenuPressedPart{ChatBubbleMenuPressedPart::Case::card, 0}}}),
      answer_bytes(218, {ChatBubbleMenuPressedAnswer{}}),
  };
  EXPECT_EQ(testing::cbor2_reprs(values),
            "[{0: 'one line', 1: 12.0, 2: 1, 3: 6}, {0: 'wraps', 1: 11.0, 2: 0, 3: 0, 4: 40.0}]\n"
            "{0: 200.0, 1: 100.0}\n"
            "{0: 200.0, 1: 100.0, 2: [[0, [1.0, 2.0, 3.0, 4.0], 2.0, 0.5], [1, [[0.0, 0.0], [1.0, 1.0]], 2.0], "
            "[2, [5.0, 5.0], 3.0, 4, 1.0], [3, [0.0, 0.0], 10.0, 2.0, -90.0, 180.0, 1.0], "
            "[4, [[[0.0, 0.0]], []], 1.0, 2], [5, 1, [0.0, 0.0, 10.0, 10.0], True]]}\n"
            "None\n"
            "[[0.0, 0.0, 1.0, 1.0], [2.0, 2.0, 3.0, 3.0], 1, 2]\n"
            "[2, 3]\n"
            "[1]\n"
            "None\n");
}

}  // namespace
}  // namespace tavrin::drawing_wire
