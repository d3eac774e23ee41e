#include "core/app-binding/drawing_wire/page_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/answers.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"

namespace tavrin::drawing_wire {
namespace {

std::vector<std::uint8_t> answer_bytes(std::vector<PageBlock> blocks) {
  render::wire::cbor::Output out;
  ToCoreAnswer(129, FeatureAnswer{PageBlocksAnswer{std::move(blocks)}}).encode_fields(out);
  return out;
}

PageItem bare_item() {
  PageItem item;
  item.list_form = std::optional<PageRowEnd>();
  return item;
}

TEST(PageBlocks, EveryBlockTravelsInItsForm) {
  const PageAction url{PageAction::Case::url, "https://a", "", std::nullopt, ""};
  const PageAction prompt{PageAction::Case::prompt, "ask", "Title", std::nullopt, "ctx"};

  PageItem full = bare_item();
  full.picture_place = 0;
  full.icon = PageIcon{"star"};
  full.title = "T";
  full.text = PageText{{"x", 1}};
  full.status = 1;
  full.scale = {{"s", 1, 5}};
  full.strong = true;
  full.control = PageControl{PageControl::Case::choice, false, "", std::nullopt, {"a", "b"}, 0, 0};
  full.tap = prompt;
  full.buttons = {{"Go", url}};
  full.list_form = std::optional<PageCardMark>(std::string("1st"));
  full.percent = PagePercent{0.5, "50%"};
  full.tile_form = {2, 1};

  PageItem row_end = bare_item();
  row_end.icon = PageIcon{std::nullopt};
  row_end.list_form = std::optional<PageRowEnd>(PageRowEnd{std::uint8_t{1}, true});

  const PageHeroStat single{std::nullopt, std::pair<std::string, std::optional<std::string>>{"3", "kg"}};
  const PageHeroStat percent{"Done", PagePercent{1.0, "100%"}};

  const std::vector<std::pair<std::vector<PageBlock>, std::string>> cases = {
      {{}, "[]"},
      {{PageBlock{std::vector<PageProseSegment>{{0, {{{"Hi", 0}, {"!", 2}}}}, {3, {{{"a", 0}}, {}}}}}},
       "[[0, [[0, [['Hi', 0], ['!', 2]]], [3, [[['a', 0]], []]]]]]"},
      {{PageBlock{PageFigure{0, "cap", PageHero{"h", std::nullopt, std::nullopt, std::pair{single, std::vector<PageHeroStat>{}}},
                             PageLabeledAction{"More", url}}}},
       "[[1, {0: 0, 1: 'cap', 2: {0: 'h', 6: [[0, None, '3', 'kg'], []]}, 3: ['More', [0, 'https://a']]}]]"},
      {{PageBlock{PageFigure{1, std::nullopt, PageHero{std::nullopt, std::nullopt, std::nullopt,
                                                       std::pair{percent, std::vector<PageHeroStat>{single}}},
                             std::nullopt}}},
       "[[1, {0: 1, 2: {6: [[1, 'Done', [1.0, '100%']], [[0, None, '3', 'kg']]]}}]]"},
      {{PageBlock{PageCollection{false, std::nullopt, std::nullopt, std::nullopt, {}, {1, {}}}}}, "[[2, {6: [1]}]]"},
      {{PageBlock{PageCollection{true, "T", "A", std::nullopt, {bare_item(), row_end}, {2, {std::uint8_t{3}, std::nullopt}}}}},
       "[[2, {1: True, 2: 'T', 3: 'A', 5: [{0: 1, 18: [0, None], 21: [0, 0]}, "
       "{0: 1, 1: [0], 18: [0, [2, 1]], 21: [0, 0]}], 6: [2, [[0, 3], [1]]]}]]"},
      {{PageBlock{PageCollection{false, std::nullopt, std::nullopt, std::nullopt, {full}, {0, {}}}}},
       "[[2, {5: [{0: 0, 1: [1, 'star'], 3: 'T', 5: [['x', 1]], 11: 1, 13: [['s', 1, 5]], 14: True, "
       "15: [2, None, ['a', 'b']], 16: [2, 'ask', 'Title', None, 'ctx'], 17: [['Go', [0, 'https://a']]], "
       "18: [1, [0, '1st']], 20: [0.5, '50%'], 21: [2, 1]}], 6: [0]}]]"},
      {{PageBlock{PageChart{"C", std::nullopt, std::nullopt, PageChartSeries{2, {"a"}, {1.0}, std::nullopt}}}},
       "[[3, {0: 'C', 3: [2, ['a'], [1.0], None]}]]"},
      {{PageBlock{PageChart{std::nullopt, std::nullopt, std::nullopt,
                            PageChartScatter{{{"p", 1.0, 2.0}}, "x", std::nullopt}}}},
       "[[3, {3: [3, [['p', 1.0, 2.0]], 'x', None]}]]"},
      {{PageBlock{PageTable{std::nullopt, std::nullopt, {}, {}}}}, "[[4, {}]]"},
      {{PageBlock{PageTable{"T", std::nullopt, {"h"}, {{"c"}}}}}, "[[4, {0: 'T', 2: ['h'], 3: [['c']]}]]"},
      {{PageBlock{PageCallout{{{"c", 0}}, "a", false}}}, "[[5, {0: [['c', 0]], 1: 'a'}]]"},
      {{PageBlock{PageCallout{{}, std::nullopt, true}}}, "[[5, {0: [], 2: True}]]"},
  };
  std::vector<std::vector<std::uint8_t>> values;
  std::string expected;
  for (const auto& [blocks, repr] : cases) {
    values.push_back(answer_bytes(blocks));
    expected += repr + "\n";
  }
  EXPECT_EQ(testing::cbor2_reprs(values), expected);
}

// The plot of a chart block is written in the form the chart questions read.
TEST(PageBlocks, AChartPlotReadsBackAsWritten) {
  const std::vector<PageChartPlot> plots = {PageChartSeries{1, {"a", "b"}, {1.5, -2.0}, "%"},
                                            PageChartScatter{{{"p", 1.0, 2.0}}, std::nullopt, "y"}};
  for (const PageChartPlot& plot : plots) {
    render::wire::cbor::Output out;
    encode_page_chart_plot(plot, out);
    cbor::Reader reader(out);
    auto read = read_page_chart_plot(reader);
    ASSERT_TRUE(read) << read.error().display_text();
    EXPECT_EQ(*read, plot);
    EXPECT_TRUE(reader.at_end());
  }
}

}  // namespace
}  // namespace tavrin::drawing_wire
