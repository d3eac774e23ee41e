#pragma once

// The blocks of an agent page as the answer of kind 129 carries them: prose,
// figures, collections, charts, tables and callouts, laid out and drawn by
// the desktop. Records are written with ascending keys and only their
// present keys; flags only when set.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/agent_page_messages.h"
#include "core/app-binding/drawing_wire/chart_menu_questions.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

struct PageTextRun {
  std::string text;
  std::uint8_t emphasis = 0;  // 0 to 2
  friend bool operator==(const PageTextRun&, const PageTextRun&) = default;
};
using PageText = std::vector<PageTextRun>;

// Cases 0, 1, 2 and 4 carry one text; case 3 (a list) one text per entry.
struct PageProseSegment {
  std::uint8_t kind = 0;
  std::vector<PageText> texts;
  friend bool operator==(const PageProseSegment&, const PageProseSegment&) = default;
};

struct PageLabeledAction {
  std::string label;
  PageAction action;
  friend bool operator==(const PageLabeledAction&, const PageLabeledAction&) = default;
};
struct PagePercent {
  double value = 0;
  std::string text;
  friend bool operator==(const PagePercent&, const PagePercent&) = default;
};
struct PageScale {
  std::string text;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  friend bool operator==(const PageScale&, const PageScale&) = default;
};
// [0, flag] checkbox; [1, text] stepper; [2, chosen or null, options]
// choice; [3, byte, byte] rating.
struct PageControl {
  enum class Case : std::uint8_t { checkbox = 0, stepper = 1, choice = 2, rating = 3 };
  Case control = Case::checkbox;
  bool checked = false;
  std::string text;
  std::optional<std::uint32_t> chosen;
  std::vector<std::string> options;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  friend bool operator==(const PageControl&, const PageControl&) = default;
};
// The end of a row: its control, a status (0 active, 1 done) or a tap glyph.
struct PageRowEnd {
  std::variant<PageControl, std::uint8_t> end;
  bool tap_glyph = false;  // the number is a tap glyph rather than a status
  friend bool operator==(const PageRowEnd&, const PageRowEnd&) = default;
};
// A card's mark: a rank text, or a tap glyph.
using PageCardMark = std::variant<std::string, std::uint8_t>;
// [0, row end or null] a row; [1, card mark or null] a card.
using PageListForm = std::variant<std::optional<PageRowEnd>, std::optional<PageCardMark>>;

struct PageHeroStat {
  std::optional<std::string> label;
  // A value with its optional unit, or a percent.
  std::variant<std::pair<std::string, std::optional<std::string>>, PagePercent> value;
  friend bool operator==(const PageHeroStat&, const PageHeroStat&) = default;
};
struct PageHero {
  std::optional<std::string> first, second, third;
  std::optional<std::pair<PageHeroStat, std::vector<PageHeroStat>>> stats;
  friend bool operator==(const PageHero&, const PageHero&) = default;
};
struct PageFigure {
  std::uint8_t picture_place = 0;
  std::optional<std::string> text;
  std::optional<PageHero> hero;
  std::optional<PageLabeledAction> action;
  friend bool operator==(const PageFigure&, const PageFigure&) = default;
};

// [0] the plain icon, or [1, name] a named one.
struct PageIcon {
  std::optional<std::string> name;
  friend bool operator==(const PageIcon&, const PageIcon&) = default;
};

struct PageItem {
  std::uint8_t picture_place = 1;  // 0 with a picture, 1 without
  std::optional<PageIcon> icon;
  std::optional<std::string> overline, title, subtitle;
  std::optional<PageText> text;
  std::optional<std::string> value, unit, meta, badge, rank;
  std::optional<std::uint8_t> status;
  std::vector<PageScale> scale;
  bool strong = false;
  std::optional<PageControl> control;
  std::optional<PageAction> tap;
  std::vector<PageLabeledAction> buttons;
  PageListForm list_form;
  std::optional<std::string> id;
  std::optional<PagePercent> percent;
  std::pair<std::uint8_t, std::uint8_t> tile_form{0, 0};
  friend bool operator==(const PageItem&, const PageItem&) = default;
};

// The collection's layout: 0 list, 1 tiles, 2 stat rows, 3 carousel, 4
// sequence, 5 chips, 6 versus. A stat row is a narrow tile of a case, or
// none for the other row form.
struct PageCollectionForm {
  std::uint8_t form = 0;
  std::vector<std::optional<std::uint8_t>> stat_rows;  // form 2 only
  friend bool operator==(const PageCollectionForm&, const PageCollectionForm&) = default;
};
struct PageCollection {
  bool compact = false;
  std::optional<std::string> title, aside;
  std::optional<PageLabeledAction> action;
  std::vector<PageItem> items;
  PageCollectionForm layout;
  friend bool operator==(const PageCollection&, const PageCollection&) = default;
};
struct PageChart {
  std::optional<std::string> title, aside;
  std::optional<PageLabeledAction> action;
  PageChartPlot plot;
  friend bool operator==(const PageChart&, const PageChart&) = default;
};
struct PageTable {
  std::optional<std::string> title, aside;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;
  friend bool operator==(const PageTable&, const PageTable&) = default;
};
struct PageCallout {
  PageText text;
  std::optional<std::string> aside;
  bool strong = false;
  friend bool operator==(const PageCallout&, const PageCallout&) = default;
};

struct PageBlock {
  std::variant<std::vector<PageProseSegment>, PageFigure, PageCollection, PageChart, PageTable, PageCallout> block;
  friend bool operator==(const PageBlock&, const PageBlock&) = default;
};

// The answer of kind 129.
struct PageBlocksAnswer {
  std::vector<PageBlock> blocks;
  friend bool operator==(const PageBlocksAnswer&, const PageBlocksAnswer&) = default;
};

void write_answer(const PageBlocksAnswer& answer, render::wire::cbor::Output& out);
void encode_page_chart_plot(const PageChartPlot& plot, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
