#include "desktop/DrawingWire/agent_page_charts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "desktop/DrawingWire/batch_test_support.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::to_hex;
using testing_batches::answer;
using testing_batches::C;

template <class T>
std::string refusal_of(std::uint64_t kind, C value, const AnswerForm<T>& form) {
  auto got = DrawingWireDecoder::pure_answer(answer(kind, std::move(value)).bytes(), form);
  if (got) return "accepted";
  const auto* m = std::get_if<Malformed>(&got.error());
  return m == nullptr ? to_string(got.error()) : m->expected + " @" + std::to_string(m->offset);
}

C frame(double x) { return C::arr({C::f(x), C::f(1), C::f(2), C::f(3)}); }
C point(double x, double y) { return C::arr({C::f(x), C::f(y)}); }

TEST(AgentPageCharts, TextsAnswerReadsFacesAndOptionalWidth) {
  const C texts = C::arr({
      C::map({{0, C::t("Mon")}, {1, C::f(11)}, {2, C::u(0)}, {3, C::u(4)}}),
      C::map({{0, C::t("Share")}, {1, C::f(12.5)}, {2, C::u(1)}, {3, C::u(6)}, {4, C::f(80)}, {9, C::arr({})}}),
  });
  auto got = DrawingWireDecoder::pure_answer(answer(192, texts).bytes(), answer_forms::agent_page_chart_texts);
  ASSERT_TRUE(got) << to_string(got.error());
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0], (PageChartText{"Mon", 11, PageChartWeight::Regular, PageChartInk::Axis, std::nullopt}));
  EXPECT_EQ((*got)[1], (PageChartText{"Share", 12.5, PageChartWeight::Medium, PageChartInk::TextPrimary, 80.0}));
  auto none = DrawingWireDecoder::pure_answer(answer(192, C::arr({})).bytes(), answer_forms::agent_page_chart_texts);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// The answer's value starts at byte 7; a record inside a one-item list at byte 8.
TEST(AgentPageCharts, TextsAnswerRefusals) {
  const struct {
    C text;
    std::string refusal;
  } cases[] = {
      {C::map({{0, C::t("a")}, {2, C::u(0)}, {3, C::u(0)}}), "the key SIZE of `page_chart_text` @8"},
      {C::map({{1, C::f(1)}, {2, C::u(0)}, {3, C::u(0)}}), "the key TEXT of `page_chart_text` @8"},
      {C::map({{0, C::t("a")}, {1, C::f(1)}, {3, C::u(0)}}), "the key WEIGHT of `page_chart_text` @8"},
      {C::map({{0, C::t("a")}, {1, C::f(1)}, {2, C::u(0)}}), "the key INK of `page_chart_text` @8"},
      // A size written as an unsigned integer is no float, refused at the value.
      {C::map({{0, C::t("a")}, {1, C::u(11)}, {2, C::u(0)}, {3, C::u(0)}}), "a 64-bit float @13"},
      {C::map({{0, C::t("a")}, {1, C::f(1)}, {2, C::u(0)}, {3, C::u(0)}, {4, C::u(3)}}), "a 64-bit float @27"},
      {C::map({{0, C::t("a")}, {1, C::f(1)}, {2, C::u(2)}, {3, C::u(0)}}), "a case of a chart text's weight @23"},
      {C::map({{0, C::t("a")}, {1, C::f(1)}, {2, C::u(0)}, {3, C::u(7)}}), "a case of a chart's ink @25"},
      {C::map({{1, C::f(1)}, {0, C::t("a")}, {2, C::u(0)}, {3, C::u(0)}}), "record keys in ascending order @19"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_of(192, C::arr({c.text}), answer_forms::agent_page_chart_texts), c.refusal);
  }
}

TEST(AgentPageCharts, FramesAnswerReadsEveryMark) {
  auto none = DrawingWireDecoder::pure_answer(answer(193, C::null()).bytes(), answer_forms::agent_page_chart_frames);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto bare = DrawingWireDecoder::pure_answer(answer(193, C::map({{0, C::f(300)}, {1, C::f(160)}})).bytes(),
                                              answer_forms::agent_page_chart_frames);
  ASSERT_TRUE(bare && *bare);
  EXPECT_EQ(**bare, (PageChartFrames{300, 160, {}}));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const C marks = C::arr({
      C::arr({C::u(0), frame(4), C::f(2), C::f(0.5)}),
      C::arr({C::u(1), C::arr({point(0, 1), point(2, 3)}), C::f(1.5)}),
      C::arr({C::u(2), point(5, 6), C::f(8), C::u(1), C::f(nan)}),
      C::arr({C::u(3), point(50, 50), C::f(40), C::f(10), C::f(-90), C::f(120), C::f(1), C::t("later place")}),
      C::arr({C::u(4), C::arr({C::arr({}), C::arr({point(0, 0), point(1, 1)})}), C::f(1), C::u(5)}),
      C::arr({C::u(5), C::u(3), frame(7), C::b(true)}),
  });
  auto got = DrawingWireDecoder::pure_answer(
      answer(193, C::map({{0, C::f(300)}, {1, C::f(160)}, {2, marks}, {3, C::t("skipped")}})).bytes(),
      answer_forms::agent_page_chart_frames);
  ASSERT_TRUE(got) << to_string(got.error());
  ASSERT_TRUE(*got);
  const PlacementFrame four{4, 1, 2, 3}, seven{7, 1, 2, 3};
  const std::vector<PageChartMark> expected{
      PageChartBar{four, 2, 0.5},
      PageChartLine{{{0, 1}, {2, 3}}, 1.5},
      PageChartDot{{5, 6}, 8, PageChartInk::InkSoft, nan},
      PageChartArc{{50, 50}, 40, 10, -90, 120, 1},
      PageChartStrokes{{{}, {{0, 0}, {1, 1}}}, 1, PageChartInk::AxisName},
      PageChartTextMark{3, seven, true},
  };
  EXPECT_EQ((*got)->marks, expected);
}

TEST(AgentPageCharts, FramesAnswerRefusals) {
  const struct {
    C value;
    std::string refusal;
  } cases[] = {
      {C::map({{1, C::f(1)}}), "the key WIDTH of `page_chart_frames` @7"},
      {C::map({{0, C::f(1)}}), "the key HEIGHT of `page_chart_frames` @7"},
      {C::map({{0, C::u(1)}, {1, C::f(1)}}), "a 64-bit float @9"},
      {C::map({{0, C::f(1)}, {1, C::f(1)}, {2, C::arr({C::arr({C::u(6), C::u(0)})})}}), "a case of a chart's mark @31"},
      {C::map({{0, C::f(1)}, {1, C::f(1)}, {2, C::arr({C::arr({C::u(2), point(0, 0), C::f(1), C::u(7), C::f(1)})})}}),
       "a case of a chart's ink @60"},
      {C::map({{0, C::f(1)}, {1, C::f(1)}, {2, C::arr({C::arr({C::u(5), C::u(1), frame(0)})})}}),
       "an array that holds every place of its form @30"},
      {C::map({{0, C::f(1)}, {1, C::f(1)}, {2, C::arr({C::arr({C::u(5), C::u(0x100000000), frame(0), C::b(false)})})}}),
       "an unsigned integer of 32 bits @32"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal_of(193, c.value, answer_forms::agent_page_chart_frames), c.refusal);
  }
}

// The plot as the writer put it back, read again by the plot reader.
PageChartPlot plot_written_back(std::span<const std::uint8_t> message) {
  DrawingWireReader reader(message.subspan(6));  // after 83 03 00 8n 18 kk
  return decode::page_chart_plot(reader);
}

TEST(AgentPageCharts, QuestionsWriteThePlotBackUnchanged) {
  ToCoreWriter writer;
  AgentPageChartMessages charts(writer);
  const PageChartPlot bar{PageChartPlotCase::Bar, {"a", "b"}, {1.0, 2.0}, std::nullopt, {}, {}, {}};
  auto texts = charts.chart_texts(bar, 1.5);
  EXPECT_EQ(texts.answer.kind, 192u);
  EXPECT_EQ(to_hex(texts.bytes),
            "83 03 00 83 18 C0 84 00 82 61 61 61 62 82 FB 3F F0 00 00 00 00 00 00 FB 40 00 00 00 00 00 00 00 F6 "
            "FB 3F F8 00 00 00 00 00 00");
  EXPECT_EQ(plot_written_back(texts.bytes), bar);

  const PageChartPlot scatter{PageChartPlotCase::Scatter, {}, {}, std::nullopt, {{"p", -0.0, 2}}, std::nullopt,
                              std::string("y")};
  // Negative zero goes out as zero, as every float of the writer does.
  auto frames = charts.chart_frames(scatter, 2, {});
  EXPECT_EQ(frames.answer.kind, 193u);
  EXPECT_EQ(to_hex(frames.bytes),
            "83 03 00 84 18 C1 84 03 81 83 61 70 FB 00 00 00 00 00 00 00 00 FB 40 00 00 00 00 00 00 00 F6 61 79 "
            "FB 40 00 00 00 00 00 00 00 80");
  EXPECT_EQ(plot_written_back(frames.bytes), scatter);

  // Floats go out as given, without a finiteness check; sizes in answer order.
  const PageChartPlot pie{PageChartPlotCase::Pie, {}, {std::nan("")}, std::string("c"), {}, {}, {}};
  auto sized = charts.chart_frames(pie, 3, {{1, 2}});
  EXPECT_EQ(to_hex(sized.bytes).substr(to_hex(sized.bytes).size() - 59),
            "81 82 FB 3F F0 00 00 00 00 00 00 FB 40 00 00 00 00 00 00 00");
  EXPECT_EQ(plot_written_back(sized.bytes), pie);
}

TEST(AgentPageCharts, PlotReaderRefusesAnUnknownCase) {
  const C plot = C::arr({C::u(4), C::arr({}), C::arr({}), C::null()});
  const auto bytes = plot.bytes();
  DrawingWireReader reader(bytes);
  try {
    decode::page_chart_plot(reader);
    ADD_FAILURE() << "accepted";
  } catch (const DrawingWireException& e) {
    EXPECT_EQ(description(e.fault()), "expected a case of a chart's plot at byte 1");
  }
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
