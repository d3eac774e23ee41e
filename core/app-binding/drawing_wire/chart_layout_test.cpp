#include "core/app-binding/drawing_wire/chart_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tavrin::drawing_wire::page_chart {
namespace {

using Ink = PageChartInk;
using Weight = PageChartWeight;

PageChartPlot series(std::uint8_t shape, std::vector<std::string> labels, std::vector<double> values) {
  return PageChartSeries{shape, std::move(labels), std::move(values), std::nullopt};
}

std::vector<FaceSize> sizes(std::size_t count, FaceSize size) { return std::vector<FaceSize>(count, size); }

template <class Mark>
std::vector<Mark> marks_of(const PageChartFrames& frames) {
  std::vector<Mark> out;
  for (const PageChartMark& mark : frames.marks) {
    if (const auto* m = std::get_if<Mark>(&mark)) out.push_back(*m);
  }
  return out;
}

TEST(ChartLayout, ValueTexts) {
  for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
           {-0.0, "0"}, {3.0, "3"}, {2.75, "2.8"}, {-1.25, "-1.3"}, {0.04, "0.0"}, {1e20, "100000000000000000000"}}) {
    EXPECT_EQ(value_text(value), text) << value;
  }
}

TEST(ChartLayout, TextsOfEachShape) {
  // Bars at a width of 153 take the scale 0.5.
  const auto bars = texts(series(0, {"a", "b"}, {1, 2.5}), 153);
  const std::vector<PageChartText> expected = {
      {"1", 6, Weight::medium, Ink::ink, std::nullopt},
      {"2.5", 6, Weight::medium, Ink::ink, std::nullopt},
      {"a", 5, Weight::regular, Ink::muted, std::nullopt},
      {"b", 5, Weight::regular, Ink::muted, std::nullopt},
      {"a", 4.5, Weight::regular, Ink::muted, 72.0},
      {"b", 4.5, Weight::regular, Ink::muted, 72.0},
  };
  EXPECT_EQ(bars, expected);

  // Wide charts stop growing at 0.96; a ring always takes 0.96.
  EXPECT_DOUBLE_EQ(texts(series(1, {"a"}, {1}), 500)[0].size, 10 * 0.96);
  const auto ring = texts(series(2, {"x", "y", "z"}, {1, 2}), 153);
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring[1], (PageChartText{"1", 13 * 0.96, Weight::medium, Ink::ink, std::nullopt}));
  EXPECT_EQ(ring[2].ink, Ink::text_primary);

  // A line of one point has no second step, so its narrow label does not wrap.
  const auto line = texts(series(1, {"only"}, {4}), 306);
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[2].wrap_width, std::nullopt);

  const auto scatter = texts(PageChartScatter{{{"p", 1, 2}}, std::nullopt, std::string("Y")}, 306);
  ASSERT_EQ(scatter.size(), 2u);
  EXPECT_EQ(scatter[0].ink, Ink::ink_soft);
  EXPECT_EQ(scatter[1], (PageChartText{"Y", 9 * 0.96, Weight::regular, Ink::axis_name, std::nullopt}));

  for (double width : std::vector<double>{0.0, -1.0, INFINITY, NAN}) EXPECT_TRUE(texts(series(0, {"a"}, {1}), width).empty()) << width;
  EXPECT_TRUE(texts(series(0, {"a"}, {NAN}), 100).empty());
  EXPECT_TRUE(texts(PageChartScatter{{{"p", INFINITY, 2}}, {}, {}}, 100).empty());
}

TEST(ChartLayout, OneBarStandsCentred) {
  const auto frames = page_chart::frames(series(0, {"a"}, {5}), 153, {{10, 6}, {20, 6}, {20, 12}});
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->width, 153);
  EXPECT_EQ(frames->height, 85);
  const std::vector<PageChartMark> expected = {
      ChartBar{{60.5, 9, 32, 67}, 2, 1.0},
      ChartTextMark{0, {71.5, 1.5, 10, 6}, false},
      ChartTextMark{1, {66.5, 78.5, 20, 6}, false},
  };
  EXPECT_EQ(frames->marks, expected);
}

TEST(ChartLayout, BarsFadeAndCollide) {
  std::vector<std::string> labels(7, "l");
  std::vector<double> values = {1, 2, 3, 4, 5, 6, 7};
  auto seven = frames(series(0, labels, values), 306, sizes(21, {1, 1}));
  ASSERT_TRUE(seven);
  for (const ChartBar& bar : marks_of<ChartBar>(*seven)) EXPECT_EQ(bar.opacity, 1.0);
  labels.pop_back();
  values.pop_back();
  auto six = frames(series(0, labels, values), 306, sizes(18, {1, 1}));
  ASSERT_TRUE(six);
  std::vector<double> fades;
  for (const ChartBar& bar : marks_of<ChartBar>(*six)) fades.push_back(bar.opacity);
  EXPECT_EQ(fades, (std::vector<double>{1.0, 0.78, 0.6, 0.45, 0.32, 0.2}));

  // Two wide labels 80 canvas units each, 74 apart, run into each other:
  // the narrow labels stand in two lines and the bars stand on 140.
  auto crowded = frames(series(0, {"a", "b"}, {1, -1}), 153, {{2, 2}, {2, 2}, {40, 4}, {40, 4}, {30, 8}, {30, 8}});
  ASSERT_TRUE(crowded);
  const auto texts = marks_of<ChartTextMark>(*crowded);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1].index, 4u);
  EXPECT_EQ(texts[1].frame.y, 149 * 0.5 - 4);
  EXPECT_EQ(texts[3].index, 5u);
  EXPECT_EQ(texts[3].frame.y, 163 * 0.5 - 4);
  // The negative bar draws nothing; its value stands 9 above the base.
  const auto bars = marks_of<ChartBar>(*crowded);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].frame.y + bars[0].frame.height, 140 * 0.5);
  EXPECT_EQ(texts[2].frame.y, (140 - 9) * 0.5 - 1);
}

TEST(ChartLayout, LineRingAndScatter) {
  auto line = frames(series(1, {"a"}, {4}), 306, sizes(3, {0, 0}));
  ASSERT_TRUE(line);
  const auto path = marks_of<ChartLine>(*line);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_DOUBLE_EQ(path[0].points.at(0).x, 3 * 0.96);

  auto ring = frames(series(2, {"a", "b"}, {0, -3}), 200, sizes(4, {10, 5}));
  ASSERT_TRUE(ring);
  EXPECT_TRUE(marks_of<ChartArc>(*ring).empty());
  EXPECT_EQ(marks_of<ChartDot>(*ring).size(), 2u);
  EXPECT_EQ(ring->width, 200);

  auto split = frames(series(2, {"a", "b", "c"}, {1, 0, 3}), 300, sizes(6, {10, 5}));
  ASSERT_TRUE(split);
  const auto arcs = marks_of<ChartArc>(*split);
  ASSERT_EQ(arcs.size(), 2u);
  EXPECT_DOUBLE_EQ(arcs[0].start_angle, -90);
  EXPECT_DOUBLE_EQ(arcs[0].sweep, 90);
  EXPECT_DOUBLE_EQ(arcs[1].start_angle, 0);
  EXPECT_DOUBLE_EQ(arcs[1].sweep, 270);
  EXPECT_EQ(arcs[1].opacity, 0.6);

  auto scatter = frames(PageChartScatter{{{"p", 5, 1}, {"q", 5, 2}}, std::string("X"), std::nullopt}, 306,
                        sizes(3, {0, 0}));
  ASSERT_TRUE(scatter);
  for (const ChartDot& dot : marks_of<ChartDot>(*scatter)) EXPECT_DOUBLE_EQ(dot.centre.x, 46 * 0.96);
  EXPECT_EQ(marks_of<ChartStrokes>(*scatter).at(0).lists.size(), 3u);
  EXPECT_EQ(scatter->height, 306 * 0.96);

  EXPECT_EQ(frames(series(0, {"a"}, {1}), 306, sizes(2, {1, 1})), std::nullopt);
  EXPECT_EQ(frames(series(0, {"a"}, {1}), 306, {{1, 1}, {1, 1}, {NAN, 1}}), std::nullopt);
  EXPECT_EQ(frames(series(0, {"a"}, {1}), 306, {{1, 1}, {1, 1}, {-1, 1}}), std::nullopt);
}

}  // namespace
}  // namespace tavrin::drawing_wire::page_chart
