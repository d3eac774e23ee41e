#include "core/app-binding/drawing_wire/page_block_reading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app-binding/drawing_wire/pure_questions.h"
#include "core/app-binding/drawing_wire/wire_test_support.h"
#include "core/base/json_text.h"

namespace tavrin::drawing_wire::page_reading {
namespace {

using json::JsonValue;

JsonValue parsed(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : JsonValue();
}

std::vector<PageBlock> page_of(std::string_view blocks, std::string_view values = "null",
                               std::optional<std::string> path = std::nullopt) {
  const JsonValue controls = parsed(values);
  return decode_page(parsed(blocks), page_context(controls.is_null() ? std::nullopt : std::optional(controls), path));
}

PageItem only_item(std::string_view item, std::string_view values = "null") {
  auto page = page_of(R"([{"type": "collection", "items": [)" + std::string(item) + "]}]", values, "page");
  EXPECT_EQ(page.size(), 1u);
  if (page.empty()) return {};
  const auto& items = std::get<PageCollection>(page[0].block).items;
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? PageItem{} : items[0];
}

TEST(PageBlockReading, NumberAndRankTexts) {
  struct Case {
    double number;
    const char* text;
  };
  for (const Case& c : {Case{3, "3"}, Case{3.5, "3.5"}, Case{-2, "-2"}, Case{-0.0, "0"}, Case{1e15, "1000000000000000"},
                        Case{1e20, "100000000000000000000"}, Case{1e-7, "0.0000001"}, Case{0.1, "0.1"},
                        Case{123456.789, "123456.789"}}) {
    EXPECT_EQ(number_text(c.number), c.text) << c.number;
  }
  const std::vector<std::pair<double, const char*>> ranks = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},   {12, "12th"}, {13, "13th"},
      {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"}, {112, "112th"}, {-1, "-1th"}};
  for (const auto& [rank, text] : ranks) EXPECT_EQ(rank_text(rank), std::optional<std::string>(text)) << rank;
  EXPECT_EQ(rank_text(2.5), std::nullopt);
  EXPECT_EQ(rank_text(9007199254740992.0), std::nullopt);
}

TEST(PageBlockReading, RunsAndProse) {
  EXPECT_EQ(split_runs("**a**b*c*"), (PageText{{"a", 1}, {"b", 0}, {"c", 2}}));
  EXPECT_EQ(split_runs("a * b"), (PageText{{"a * b", 0}}));
  EXPECT_EQ(split_runs("**"), (PageText{{"**", 0}}));
  EXPECT_EQ(split_runs(""), PageText{});

  const auto prose = read_prose("# Head\n## Sub\n####### seven\n#nospace\nx\ny\n\nz\n- one\n- **two**\n> q1\n>q2\nafter");
  const std::vector<PageProseSegment> expected = {
      {0, {{{"Head", 0}}}},
      {1, {{{"Sub", 0}}}},
      {2, {{{"####### seven #nospace x y", 0}}}},
      {2, {{{"z", 0}}}},
      {3, {{{"one", 0}}, {{"two", 1}}}},
      {4, {{{"q1 q2", 0}}}},
      {2, {{{"after", 0}}}},
  };
  EXPECT_EQ(prose, expected);
  EXPECT_TRUE(read_prose("  \n\n").empty());
}

TEST(PageBlockReading, TapsAndLabeledActions) {
  const TapContext context{"Title", std::string("i1"), std::string("page")};
  auto tap = [&](std::string_view props, const TapContext& c) {
    return read_tap(*parsed(props).as_object(), c);
  };
  EXPECT_EQ(tap(R"({"url": "https://x", "send": "hi"})", context), std::nullopt);
  EXPECT_EQ(tap(R"({"url": "", "send": "hi"})", context),
            (PageAction{PageAction::Case::send, "hi", "", std::nullopt, ""}));
  EXPECT_EQ(tap(R"({"prompt": "Why?"})", context),
            (PageAction{PageAction::Case::prompt, "Why?", "Title", std::string("i1"), "page"}));
  EXPECT_EQ(tap(R"({"prompt": "Why?"})", TapContext{"T", std::nullopt, std::nullopt}), std::nullopt);
  EXPECT_EQ(tap(R"({"ref": "pages/next"})", context),
            (PageAction{PageAction::Case::ref, "pages/next", "", std::nullopt, ""}));
  EXPECT_EQ(tap(R"({"ref": "two words"})", context), std::nullopt);
  EXPECT_EQ(tap(R"({"url": 3})", context), std::nullopt);

  EXPECT_EQ(read_labeled_action(*parsed(R"({"url": "u"})").as_object(), std::nullopt), std::nullopt);
  EXPECT_EQ(read_labeled_action(*parsed(R"({"label": "Go", "prompt": "p"})").as_object(), std::string("ctx")),
            (PageLabeledAction{"Go", {PageAction::Case::prompt, "p", "Go", std::nullopt, "ctx"}}));
}

TEST(PageBlockReading, ItemFields) {
  const PageItem item = only_item(R"({"media": "m.png", "icon": "star", "overline": "o", "title": "T",
      "value": 3.5, "unit": "kg", "rank": 22, "status": "done", "emphasis": "strong",
      "percent": "42.5", "scales": [{"label": "a", "value": 7}, {"label": "b", "value": -2}, {"label": "c", "value": 2.5}],
      "buttons": [{"label": "1", "url": "u"}, {"label": "x"}, {"label": "2", "send": "s"}, {"label": "3", "url": "u"}]})");
  EXPECT_EQ(item.picture_place, 0);
  EXPECT_EQ(item.icon, PageIcon{});
  EXPECT_EQ(item.value, std::optional<std::string>("3.5"));
  EXPECT_EQ(item.rank, std::optional<std::string>("22nd"));
  EXPECT_EQ(item.status, std::optional<std::uint8_t>(1));
  EXPECT_TRUE(item.strong);
  EXPECT_EQ(item.percent, (PagePercent{0.425, "42.5%"}));
  EXPECT_EQ(item.scale, (std::vector<PageScale>{{"a", 5, 5}, {"b", 0, 5}}));
  ASSERT_EQ(item.buttons.size(), 2u);
  EXPECT_EQ(item.buttons[1].label, "2");
  // Scales make the item a card, whose mark is its rank.
  EXPECT_EQ(item.list_form, PageListForm(std::optional<PageCardMark>(PageCardMark(std::string("22nd")))));

  struct Percent {
    const char* props;
    std::optional<PagePercent> percent;
  };
  for (const Percent& c : {Percent{R"({"percent": 150})", PagePercent{1.0, "100%"}},
                           Percent{R"({"percent": -5})", PagePercent{0.0, "0%"}},
                           Percent{R"({"percent": "many"})", std::nullopt},
                           Percent{R"({"percent": "bind:score"})", std::nullopt},
                           Percent{R"({"percent": {"kind": "device"}})", std::nullopt}}) {
    EXPECT_EQ(only_item(c.props).percent, c.percent) << c.props;
  }
  EXPECT_EQ(only_item(R"({"value": "bind:x"})").value, std::nullopt);
  EXPECT_EQ(only_item(R"({"value": 1e15})").value, std::optional<std::string>("1000000000000000"));
  EXPECT_EQ(only_item(R"({"icon": "🙂"})").icon, PageIcon{std::string("🙂")});
  EXPECT_EQ(only_item(R"({"icon": ""})").icon, PageIcon{std::string()});
  EXPECT_FALSE(only_item(R"({"emphasis": "Strong"})").strong);

  // Without text or scales the item is a row: its control, status or tap
  // ends it.
  EXPECT_EQ(only_item(R"({"status": "active"})").list_form,
            PageListForm(std::optional<PageRowEnd>(PageRowEnd{std::uint8_t{0}, false})));
  EXPECT_EQ(only_item(R"({"tap": {"send": "go"}})").list_form,
            PageListForm(std::optional<PageRowEnd>(PageRowEnd{std::uint8_t{1}, true})));
  EXPECT_EQ(only_item(R"({"text": "t", "tap": {"url": "u"}})").list_form,
            PageListForm(std::optional<PageCardMark>(PageCardMark(std::uint8_t{0}))));
  EXPECT_EQ(only_item(R"({"title": "plain"})").list_form, PageListForm(std::optional<PageRowEnd>()));
}

TEST(PageBlockReading, ControlsFollowTheirIdsAndStoredValues) {
  struct Case {
    const char* control;
    std::optional<PageControl> read;
  };
  using C = PageControl::Case;
  for (const Case& c : {
           Case{R"({"kind": "checkbox", "value": true})", PageControl{C::checkbox, true, "", std::nullopt, {}, 0, 0}},
           Case{R"({"kind": "stepper", "value": 2.5})", PageControl{C::stepper, false, "2.5", std::nullopt, {}, 0, 0}},
           Case{R"({"kind": "choice", "value": "b", "options": ["a", "b"]})",
                PageControl{C::choice, false, "", 1u, {"a", "b"}, 0, 0}},
           Case{R"({"kind": "choice", "value": "z", "options": ["a"]})",
                PageControl{C::choice, false, "", std::nullopt, {"a"}, 0, 0}},
           Case{R"({"kind": "choice", "value": "a", "options": ["a", 1]})", std::nullopt},
           Case{R"({"kind": "rating", "value": 7.9})", PageControl{C::rating, false, "", std::nullopt, {}, 5, 5}},
           Case{R"({"kind": "rating", "value": 0.5})", PageControl{C::rating, false, "", std::nullopt, {}, 0, 5}},
           Case{R"({"kind": "checkbox"})", std::nullopt},
           Case{R"({"kind": "slider", "value": 1})", std::nullopt},
       }) {
    EXPECT_EQ(read_control(*parsed(c.control).as_object(), nullptr), c.read) << c.control;
  }

  // The second item with the same id and a control is left out and takes no
  // index; an item without a control stays whatever its id. The page's stored
  // value replaces the definition's.
  const auto page = page_of(R"([{"type": "collection", "items": [
      {"id": "a", "title": "1", "control": {"kind": "checkbox", "value": false}},
      {"id": "a", "title": "2", "control": {"kind": "checkbox", "value": false}},
      {"id": "a", "title": "3"},
      {"title": "4", "control": {"kind": "checkbox", "value": false}},
      7]}])",
                            R"({"p": {"a": true}, "q": {"a": false}})", "p");
  ASSERT_EQ(page.size(), 1u);
  const auto& items = std::get<PageCollection>(page[0].block).items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, std::optional<std::string>("1"));
  ASSERT_TRUE(items[0].control);
  EXPECT_TRUE(items[0].control->checked);
  EXPECT_EQ(items[0].id, std::optional<std::string>("a"));
  EXPECT_EQ(items[1].title, std::optional<std::string>("3"));
  EXPECT_EQ(items[1].id, std::nullopt);
}

TEST(PageBlockReading, WhichBlocksRead) {
  struct Case {
    const char* block;
    bool reads;
  };
  for (const Case& c : {
           Case{R"({"type": "Prose", "markdown": "x"})", false},
           Case{R"({"type": "prose"})", false},
           Case{R"({"type": "chart", "form": "bar", "labels": ["a"], "values": [1]})", false},
           Case{R"({"type": "chart", "form": "bar", "labels": ["a", "b"], "values": [1, 2]})", true},
           Case{R"({"type": "chart", "form": "line", "labels": ["a", 2], "values": [1, 2]})", false},
           Case{R"({"type": "chart", "form": "pie", "labels": ["a", "b"], "values": [1, "x", 2]})", true},
           Case{R"({"type": "chart", "form": "area", "labels": ["a", "b"], "values": [1, 2]})", false},
           Case{R"({"type": "chart", "form": "scatter", "points": [{"label": "p", "x": 1}]})", false},
           Case{R"({"type": "table", "headers": [], "rows": [["a"]]})", false},
           Case{R"({"type": "table", "headers": ["h"], "rows": [["a", 1]]})", false},
           Case{R"({"type": "table", "headers": ["h"], "rows": [["a"], 3]})", true},
           Case{R"({"type": "callout", "text": ""})", false},
           Case{R"({"type": "collection", "items": [1, "x"]})", false},
           Case{R"({"type": "figure"})", true},
       }) {
    EXPECT_EQ(page_of(std::string("[") + c.block + "]").size(), c.reads ? 1u : 0u) << c.block;
  }
  EXPECT_TRUE(page_of(R"({"type": "figure"})").empty());

  const auto chart = page_of(R"([{"type": "chart", "form": "scatter", "aside": "no title",
      "points": [{"label": "p", "x": 1, "y": 2}, {"label": "q"}], "y_label": "Y"}])");
  ASSERT_EQ(chart.size(), 1u);
  const auto& scatter = std::get<PageChart>(chart[0].block);
  EXPECT_EQ(scatter.aside, std::nullopt);
  EXPECT_EQ(scatter.plot, PageChartPlot(PageChartScatter{{{"p", 1, 2}}, std::nullopt, std::string("Y")}));
}

TEST(PageBlockReading, FigureHeroes) {
  const auto page = page_of(R"([
      {"type": "figure", "emphasis": "hero", "title": "T", "stats": [{"label": "x"}, {"value": "bind:a"}]},
      {"type": "figure", "emphasis": "hero", "media": "m", "badge": "B", "stats": [
          {"value": 1}, {"percent": 20, "label": "p"}, {"value": 3, "unit": "u"}, {"value": 4}, {"value": 5}, {"value": 6}]}])");
  ASSERT_EQ(page.size(), 2u);
  const auto& plain = std::get<PageFigure>(page[0].block);
  EXPECT_EQ(plain.hero, std::nullopt);
  EXPECT_EQ(plain.picture_place, 1);
  const auto& hero = std::get<PageFigure>(page[1].block);
  ASSERT_TRUE(hero.hero && hero.hero->stats);
  EXPECT_EQ(hero.picture_place, 0);
  EXPECT_EQ(hero.hero->third, std::optional<std::string>("B"));
  EXPECT_EQ(hero.hero->stats->first.value, (decltype(PageHeroStat::value)(std::pair(std::string("1"), std::optional<std::string>()))));
  ASSERT_EQ(hero.hero->stats->second.size(), 3u);
  EXPECT_EQ(hero.hero->stats->second[0], (PageHeroStat{std::string("p"), PagePercent{0.2, "20%"}}));
}

TEST(PageBlockReading, CollectionLayouts) {
  auto layout_of = [](std::string_view layout, int items, std::string_view item = R"({"title": "t"})") {
    std::string list;
    for (int i = 0; i < items; ++i) list += (i ? ", " : "") + std::string(item);
    auto page = page_of(R"([{"type": "collection", "layout": ")" + std::string(layout) + R"(", "items": [)" + list + "]}]");
    return page.empty() ? PageCollection{} : std::get<PageCollection>(page[0].block);
  };
  EXPECT_EQ(layout_of("versus", 2).layout.form, 6);
  EXPECT_EQ(layout_of("versus", 3).layout.form, 0);
  EXPECT_EQ(layout_of("chips", 1).layout.form, 5);
  EXPECT_EQ(layout_of("Grid", 1).layout.form, 0);

  // Plain stats in a grid stand in stat rows: five items give 0, 1, 2.
  const PageCollection stats = layout_of("grid", 5);
  EXPECT_EQ(stats.layout.form, 2);
  EXPECT_EQ(stats.layout.stat_rows, (std::vector<std::optional<std::uint8_t>>{0, 1, std::nullopt}));
  EXPECT_EQ(stats.items[0].tile_form, (std::pair<std::uint8_t, std::uint8_t>{0, 0}));
  EXPECT_EQ(grid_rows(4), (std::vector<std::optional<std::uint8_t>>{0, 1}));
  EXPECT_TRUE(grid_rows(0).empty());

  // Items with pictures are tiles, headed by their value when they have one.
  const PageCollection tiles = layout_of("grid", 2, R"({"media": "m", "value": 2})");
  EXPECT_EQ(tiles.layout.form, 1);
  EXPECT_EQ(tiles.items[1].tile_form, (std::pair<std::uint8_t, std::uint8_t>{1, 0}));
}

TEST(PageBlockReading, PicturesByTheirPlaces) {
  // An unreadable block takes no index; an item left out for its control
  // takes none either, and an item without control keeps its index whatever
  // its id.
  const JsonValue page = parsed(R"([
      {"type": "figure", "media": "f0.png"},
      {"type": "chart", "form": "bar"},
      {"type": "figure", "media": ""},
      {"type": "collection", "items": [
          {"id": "a", "media": "i0", "control": {"kind": "checkbox", "value": true}},
          {"id": "a", "media": "gone", "control": {"kind": "checkbox", "value": true}},
          {"id": "a", "media": "i1"},
          "not an item",
          {"media": "i2"}]},
      {"type": "figure", "media": "f3"}])");
  const auto listed = pictures(page, PageContext{});
  const std::vector<PagePictureEntry> expected = {
      {0, {0, std::nullopt}, "f0.png"},
      {1, {2, 0u}, "i0"},
      {1, {2, 1u}, "i1"},
      {1, {2, 2u}, "i2"},
      {0, {3, std::nullopt}, "f3"},
  };
  EXPECT_EQ(listed, expected);
  EXPECT_TRUE(pictures(parsed(R"({"type": "figure", "media": "x"})"), PageContext{}).empty());

  // The blocks' picture places say "with a picture" (0) at exactly the
  // listed places, so the desktop asks only for pictures the page names.
  std::vector<PagePicturePlace> flagged;
  const auto blocks = decode_page(page, PageContext{});
  for (std::uint32_t b = 0; b < blocks.size(); ++b) {
    if (const auto* figure = std::get_if<PageFigure>(&blocks[b].block)) {
      if (figure->picture_place == 0) flagged.push_back({b, std::nullopt});
    } else if (const auto* collection = std::get_if<PageCollection>(&blocks[b].block)) {
      for (std::uint32_t i = 0; i < collection->items.size(); ++i) {
        if (collection->items[i].picture_place == 0) flagged.push_back({b, i});
      }
    }
  }
  std::vector<PagePicturePlace> places;
  for (const auto& entry : listed) places.push_back(entry.place);
  EXPECT_EQ(flagged, places);
}

TEST(PageBlockReading, TheAnswerOfKind129TravelsFromTheQuestion) {
  const auto question = testing::cbor2_message(
      "[129, [{'text': 'Be **bold**', 'tone': 'strong', 'type': 'callout'},"
      "       {'type': 'nope'},"
      "       {'type': 'collection', 'items': [{'id': 'k', 'control': {'kind': 'checkbox', 'value': False}}],"
      "        'title': 'C'},"
      "       {'rows': [['r']], 'type': 'table', 'headers': ['h']}],"
      " {'pg': {'k': True}}, 'pg']");
  auto decoded = decode_message(question);
  ASSERT_TRUE(decoded) << decoded.error().display_text();
  ASSERT_TRUE(is_pure_question(decoded->kind()));
  auto answer = pure_answer(*decoded);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind(), 129u);
  render::wire::cbor::Output out;
  answer->encode_fields(out);
  EXPECT_EQ(testing::cbor2_reprs({out}),
            "[[5, {0: [['Be ', 0], ['bold', 1]], 2: True}], "
            "[2, {2: 'C', 5: [{0: 1, 15: [0, True], 18: [0, [0, [0, True]]], 19: 'k', 21: [1, 0]}], 6: [0]}], "
            "[4, {2: ['h'], 3: [['r']]}]]\n");

  // A page that is no array answers no blocks.
  auto empty = pure_answer(*decode_message(testing::cbor2_message("[129, {'type': 'prose'}, None, None]")));
  ASSERT_TRUE(empty);
  render::wire::cbor::Output none;
  empty->encode_fields(none);
  EXPECT_EQ(none, (std::vector<std::uint8_t>{0x80}));
}

}  // namespace
}  // namespace tavrin::drawing_wire::page_reading
