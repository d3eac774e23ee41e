#include "core/app-binding/drawing_wire/page_blocks.h"

#include "core/app-binding/drawing_wire/internal/wire_writing.h"
#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;
using Record = out_cbor::RenderRecordWriter;
using wire::case_head;

void write_page_text(Output& out, const PageText& text) {
  out_cbor::write_array_head(out, text.size());
  for (const PageTextRun& run : text) {
    TAVRIN_CHECK(run.emphasis <= 2);
    wire::tuple(out, run.text, run.emphasis);
  }
}

void write_action(Output& out, const PageAction& action) {
  if (action.action == PageAction::Case::prompt) {
    case_head(out, 4, 2);
    out_cbor::write_text(out, action.text);
    out_cbor::write_text(out, action.second);
    wire::optional_text(out, action.third);
    out_cbor::write_text(out, action.fourth);
    return;
  }
  case_head(out, 1, static_cast<std::uint8_t>(action.action));
  out_cbor::write_text(out, action.text);
}

void write_labeled_action(Output& out, const PageLabeledAction& labeled) {
  out_cbor::write_array_head(out, 2);
  out_cbor::write_text(out, labeled.label);
  write_action(out, labeled.action);
}

void write_percent(Output& out, const PagePercent& percent) {
  wire::tuple(out, percent.value, percent.text);
}

void write_control(Output& out, const PageControl& control) {
  switch (control.control) {
    case PageControl::Case::checkbox:
      case_head(out, 1, 0);
      out_cbor::write_bool(out, control.checked);
      return;
    case PageControl::Case::stepper:
      case_head(out, 1, 1);
      out_cbor::write_text(out, control.text);
      return;
    case PageControl::Case::choice:
      case_head(out, 2, 2);
      if (control.chosen) {
        out_cbor::write_uint(out, *control.chosen);
      } else {
        out_cbor::write_null(out);
      }
      wire::texts(out, control.options);
      return;
    case PageControl::Case::rating:
      case_head(out, 2, 3);
      out_cbor::write_uint(out, control.first);
      out_cbor::write_uint(out, control.second);
      return;
  }
}

void write_list_form(Output& out, const PageListForm& form) {
  if (const auto* row = std::get_if<0>(&form)) {
    case_head(out, 1, 0);
    if (!*row) {
      out_cbor::write_null(out);
    } else if (const auto* control = std::get_if<PageControl>(&(*row)->end)) {
      case_head(out, 1, 0);
      write_control(out, *control);
    } else {
      const std::uint8_t number = std::get<std::uint8_t>((*row)->end);
      TAVRIN_CHECK(number <= 1);
      case_head(out, 1, (*row)->tap_glyph ? 2 : 1);
      out_cbor::write_uint(out, number);
    }
    return;
  }
  const auto& card = std::get<1>(form);
  case_head(out, 1, 1);
  if (!card) {
    out_cbor::write_null(out);
  } else if (const auto* rank = std::get_if<std::string>(&*card)) {
    case_head(out, 1, 0);
    out_cbor::write_text(out, *rank);
  } else {
    TAVRIN_CHECK(std::get<std::uint8_t>(*card) <= 1);
    case_head(out, 1, 1);
    out_cbor::write_uint(out, std::get<std::uint8_t>(*card));
  }
}

void write_hero_stat(Output& out, const PageHeroStat& stat) {
  if (const auto* percent = std::get_if<PagePercent>(&stat.value)) {
    case_head(out, 2, 1);
    wire::optional_text(out, stat.label);
    write_percent(out, *percent);
    return;
  }
  const auto& [value, unit] = std::get<0>(stat.value);
  case_head(out, 3, 0);
  wire::optional_text(out, stat.label);
  out_cbor::write_text(out, value);
  wire::optional_text(out, unit);
}

void write_figure(Output& out, const PageFigure& figure) {
  Record record = Record::begin(out);
  out_cbor::write_uint(record.key(0), figure.picture_place);
  record.optional_text(1, figure.text);
  if (figure.hero) {
    Record hero = Record::begin(record.key(2));
    hero.optional_text(0, figure.hero->first);
    hero.optional_text(1, figure.hero->second);
    hero.optional_text(2, figure.hero->third);
    if (figure.hero->stats) {
      Output& stats = hero.key(6);
      out_cbor::write_array_head(stats, 2);
      write_hero_stat(stats, figure.hero->stats->first);
      out_cbor::write_array_head(stats, figure.hero->stats->second.size());
      for (const PageHeroStat& stat : figure.hero->stats->second) write_hero_stat(stats, stat);
    }
    hero.finish();
  }
  if (figure.action) write_labeled_action(record.key(3), *figure.action);
  record.finish();
}

void write_item(Output& out, const PageItem& item) {
  Record record = Record::begin(out);
  out_cbor::write_uint(record.key(0), item.picture_place);
  if (item.icon) {
    Output& icon = record.key(1);
    if (item.icon->name) {
      case_head(icon, 1, 1);
      out_cbor::write_text(icon, *item.icon->name);
    } else {
      case_head(icon, 0, 0);
    }
  }
  record.optional_text(2, item.overline);
  record.optional_text(3, item.title);
  record.optional_text(4, item.subtitle);
  if (item.text) write_page_text(record.key(5), *item.text);
  record.optional_text(6, item.value);
  record.optional_text(7, item.unit);
  record.optional_text(8, item.meta);
  record.optional_text(9, item.badge);
  record.optional_text(10, item.rank);
  if (item.status) {
    TAVRIN_CHECK(*item.status <= 1);
    out_cbor::write_uint(record.key(11), *item.status);
  }
  if (!item.scale.empty()) {
    Output& scales = record.key(13);
    out_cbor::write_array_head(scales, item.scale.size());
    for (const PageScale& scale : item.scale) {
      wire::tuple(scales, scale.text, scale.first, scale.second);
    }
  }
  if (item.strong) out_cbor::write_bool(record.key(14), true);
  if (item.control) write_control(record.key(15), *item.control);
  if (item.tap) write_action(record.key(16), *item.tap);
  if (!item.buttons.empty()) {
    Output& buttons = record.key(17);
    out_cbor::write_array_head(buttons, item.buttons.size());
    for (const PageLabeledAction& button : item.buttons) write_labeled_action(buttons, button);
  }
  write_list_form(record.key(18), item.list_form);
  record.optional_text(19, item.id);
  if (item.percent) write_percent(record.key(20), *item.percent);
  TAVRIN_CHECK(item.tile_form.second <= 1);
  Output& tile = record.key(21);
  wire::tuple(tile, item.tile_form.first, item.tile_form.second);
  record.finish();
}

void write_collection(Output& out, const PageCollection& collection) {
  Record record = Record::begin(out);
  if (collection.compact) out_cbor::write_bool(record.key(1), true);
  record.optional_text(2, collection.title);
  record.optional_text(3, collection.aside);
  if (collection.action) write_labeled_action(record.key(4), *collection.action);
  if (!collection.items.empty()) {
    Output& items = record.key(5);
    out_cbor::write_array_head(items, collection.items.size());
    for (const PageItem& item : collection.items) write_item(items, item);
  }
  Output& layout = record.key(6);
  TAVRIN_CHECK(collection.layout.form <= 6);
  if (collection.layout.form == 2) {
    case_head(layout, 1, 2);
    out_cbor::write_array_head(layout, collection.layout.stat_rows.size());
    for (const auto& row : collection.layout.stat_rows) {
      if (row) {
        case_head(layout, 1, 0);
        out_cbor::write_uint(layout, *row);
      } else {
        case_head(layout, 0, 1);
      }
    }
  } else {
    case_head(layout, 0, collection.layout.form);
  }
  record.finish();
}

struct BlockWriter {
  Output& out;
  void operator()(const std::vector<PageProseSegment>& prose) const {
    case_head(out, 1, 0);
    out_cbor::write_array_head(out, prose.size());
    for (const PageProseSegment& segment : prose) {
      TAVRIN_CHECK(segment.kind <= 4);
      case_head(out, 1, segment.kind);
      if (segment.kind == 3) {
        out_cbor::write_array_head(out, segment.texts.size());
        for (const PageText& text : segment.texts) write_page_text(out, text);
      } else {
        TAVRIN_CHECK(segment.texts.size() == 1);
        write_page_text(out, segment.texts.front());
      }
    }
  }
  void operator()(const PageFigure& figure) const {
    case_head(out, 1, 1);
    write_figure(out, figure);
  }
  void operator()(const PageCollection& collection) const {
    case_head(out, 1, 2);
    write_collection(out, collection);
  }
  void operator()(const PageChart& chart) const {
    case_head(out, 1, 3);
    Record record = Record::begin(out);
    record.optional_text(0, chart.title);
    record.optional_text(1, chart.aside);
    if (chart.action) write_labeled_action(record.key(2), *chart.action);
    encode_page_chart_plot(chart.plot, record.key(3));
    record.finish();
  }
  void operator()(const PageTable& table) const {
    case_head(out, 1, 4);
    Record record = Record::begin(out);
    record.optional_text(0, table.title);
    record.optional_text(1, table.aside);
    if (!table.headers.empty()) wire::texts(record.key(2), table.headers);
    if (!table.rows.empty()) {
      Output& rows = record.key(3);
      out_cbor::write_array_head(rows, table.rows.size());
      for (const auto& row : table.rows) wire::texts(rows, row);
    }
    record.finish();
  }
  void operator()(const PageCallout& callout) const {
    case_head(out, 1, 5);
    Record record = Record::begin(out);
    write_page_text(record.key(0), callout.text);
    record.optional_text(1, callout.aside);
    if (callout.strong) out_cbor::write_bool(record.key(2), true);
    record.finish();
  }
};

}  // namespace

void encode_page_chart_plot(const PageChartPlot& plot, Output& out) {
  if (const auto* scatter = std::get_if<PageChartScatter>(&plot)) {
    case_head(out, 3, 3);
    out_cbor::write_array_head(out, scatter->points.size());
    for (const PageScatterPoint& point : scatter->points) {
      wire::tuple(out, point.label, point.x, point.y);
    }
    wire::optional_text(out, scatter->x_axis_label);
    wire::optional_text(out, scatter->y_axis_label);
    return;
  }
  const auto& series = std::get<PageChartSeries>(plot);
  TAVRIN_CHECK(series.shape <= 2);
  case_head(out, 3, series.shape);
  wire::texts(out, series.labels);
  out_cbor::write_array_head(out, series.values.size());
  for (const double value : series.values) out_cbor::write_f64(out, value);
  wire::optional_text(out, series.unit);
}

void write_answer(const PageBlocksAnswer& answer, Output& out) {
  out_cbor::write_array_head(out, answer.blocks.size());
  for (const PageBlock& block : answer.blocks) std::visit(BlockWriter{out}, block.block);
}

}  // namespace tavrin::drawing_wire
