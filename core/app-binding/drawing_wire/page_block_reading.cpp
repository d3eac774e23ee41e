#include "core/app-binding/drawing_wire/page_block_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

namespace tavrin::drawing_wire::page_reading {
namespace {

using json::JsonArray;
using json::JsonObject;
using json::JsonValue;

// A key whose value has another JSON type counts as absent.
std::optional<std::string> text_of(const JsonObject& props, std::string_view key) {
  const JsonValue* value = props.get(key);
  if (value == nullptr) return std::nullopt;
  if (auto text = value->as_str()) return std::string(*text);
  return std::nullopt;
}
std::optional<std::string> non_empty_text(const JsonObject& props, std::string_view key) {
  auto text = text_of(props, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}
std::optional<double> number_of(const JsonObject& props, std::string_view key) {
  const JsonValue* value = props.get(key);
  return value == nullptr ? std::nullopt : value->as_number();
}
const JsonArray* array_of(const JsonObject& props, std::string_view key) {
  const JsonValue* value = props.get(key);
  return value == nullptr ? nullptr : value->as_array();
}
const JsonObject* object_of(const JsonObject& props, std::string_view key) {
  const JsonValue* value = props.get(key);
  return value == nullptr ? nullptr : value->as_object();
}
bool text_is(const JsonObject& props, std::string_view key, std::string_view expected) {
  const JsonValue* value = props.get(key);
  if (value == nullptr) return false;
  auto text = value->as_str();
  return text && *text == expected;
}

// A displayable value ("value", "percent"): a number, a text, or bound (a
// "bind:" text or a device object), which the page has not resolved yet.
struct Displayable {
  enum class Case : std::uint8_t { absent, number, text, bound };
  Case what = Case::absent;
  double number = 0;
  std::string text;
};
Displayable displayable(const JsonObject& props, std::string_view key) {
  const JsonValue* value = props.get(key);
  if (value == nullptr) return {};
  if (auto number = value->as_number()) return {Displayable::Case::number, *number, {}};
  if (auto text = value->as_str()) {
    if (text->substr(0, 5) == "bind:") return {Displayable::Case::bound, 0, {}};
    return {Displayable::Case::text, 0, std::string(*text)};
  }
  if (const JsonObject* object = value->as_object()) {
    if (text_is(*object, "kind", "device")) return {Displayable::Case::bound, 0, {}};
  }
  return {};
}

std::optional<std::string> value_text(const JsonObject& props) {
  Displayable value = displayable(props, "value");
  if (value.what == Displayable::Case::number) return number_text(value.number);
  if (value.what == Displayable::Case::text) return std::move(value.text);
  return std::nullopt;
}

// A decimal number text, read whole ("42.5", "-3", "1e2"); anything else is no
// number.
std::optional<double> parse_decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  double parsed = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, parsed);
  if (error != std::errc() || end != last) return std::nullopt;
  return parsed;
}

std::optional<PagePercent> percent_of(const JsonObject& props) {
  Displayable value = displayable(props, "percent");
  std::optional<double> number;
  if (value.what == Displayable::Case::number) number = value.number;
  if (value.what == Displayable::Case::text) number = parse_decimal(value.text);
  if (!number || std::isnan(*number)) return std::nullopt;
  const double clamped = std::clamp(*number, 0.0, 100.0) + 0.0;
  return PagePercent{clamped / 100.0, number_text(clamped) + "%"};
}

bool is_whole_below(double value, double bound) { return std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < bound; }

constexpr double kTwoTo53 = 9007199254740992.0;

// An icon named in lowercase ASCII letters, digits, "-" and ":" is drawn from
// the product's icon set; any other text is a glyph.
std::optional<PageIcon> icon_of(const JsonObject& props) {
  auto text = text_of(props, "icon");
  if (!text) return std::nullopt;
  const bool named = !text->empty() && std::all_of(text->begin(), text->end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
  });
  if (named) return PageIcon{};
  return PageIcon{std::move(*text)};
}

// The tap glyph of an action: an arrow for a message to send, else a chevron.
std::uint8_t tap_glyph(const PageAction& action) { return action.action == PageAction::Case::send ? 1 : 0; }

// The mark or end of an item: a card when it has a text or scales, else a row.
PageListForm list_form(const PageItem& item) {
  if (item.text || !item.scale.empty()) {
    if (item.rank) return std::optional<PageCardMark>(PageCardMark(*item.rank));
    if (item.tap) return std::optional<PageCardMark>(PageCardMark(tap_glyph(*item.tap)));
    return std::optional<PageCardMark>();
  }
  if (item.control) return std::optional<PageRowEnd>(PageRowEnd{*item.control, false});
  if (item.status) return std::optional<PageRowEnd>(PageRowEnd{*item.status, false});
  if (item.tap) return std::optional<PageRowEnd>(PageRowEnd{tap_glyph(*item.tap), true});
  return std::optional<PageRowEnd>();
}

// An item's value in a grid: a tile headed by its value (0) when it shows a
// picture or an icon and has a value or percent, headed by its title (1) when
// it shows a picture or an icon without one; none for a plain stat.
std::optional<std::uint8_t> grid_value(const PageItem& item) {
  if (item.picture_place != 0 && !item.icon) return std::nullopt;
  return static_cast<std::uint8_t>(item.value || item.percent ? 0 : 1);
}

struct ReadItem {
  PageItem item;
  std::optional<std::uint8_t> grid;
};

ReadItem read_item(const JsonObject& props, std::optional<PageControl> control, const std::optional<std::string>& context) {
  PageItem item;
  item.picture_place = non_empty_text(props, "media") ? 0 : 1;
  item.icon = icon_of(props);
  item.overline = text_of(props, "overline");
  item.title = text_of(props, "title");
  item.subtitle = text_of(props, "subtitle");
  if (auto text = text_of(props, "text")) item.text = split_runs(*text);
  item.value = value_text(props);
  item.unit = text_of(props, "unit");
  item.meta = text_of(props, "meta");
  item.badge = text_of(props, "badge");
  if (auto rank = number_of(props, "rank")) item.rank = rank_text(*rank);
  if (text_is(props, "status", "active")) item.status = 0;
  if (text_is(props, "status", "done")) item.status = 1;
  if (const JsonArray* scales = array_of(props, "scales")) {
    for (const JsonValue& entry : *scales) {
      if (const JsonObject* object = entry.as_object()) {
        if (auto scale = read_scale(*object)) item.scale.push_back(std::move(*scale));
      }
    }
  }
  item.strong = text_is(props, "emphasis", "strong");
  const std::optional<std::string> id = text_of(props, "id");
  if (control) {
    item.control = std::move(control);
    item.id = id;
  }
  if (const JsonObject* tap = object_of(props, "tap")) {
    item.tap = read_tap(*tap, TapContext{item.title.value_or(std::string()), id, context});
  }
  if (const JsonArray* buttons = array_of(props, "buttons")) {
    for (const JsonValue& entry : *buttons) {
      if (item.buttons.size() == 2) break;
      if (const JsonObject* object = entry.as_object()) {
        if (auto button = read_labeled_action(*object, context)) item.buttons.push_back(std::move(*button));
      }
    }
  }
  item.percent = percent_of(props);
  item.list_form = list_form(item);
  ReadItem read{std::move(item), std::nullopt};
  read.grid = grid_value(read.item);
  return read;
}

// The item-id and control rule: a control is pressed by its item's id, so an
// item whose control reads needs an id no earlier item had, or it is left
// out and takes no index. A stored value under the id replaces the control's
// own "value".
template <class Visit>
void for_kept_items(const JsonArray& items, const JsonObject* control_values, Visit visit) {
  std::set<std::string, std::less<>> ids_met;
  for (const JsonValue& entry : items) {
    const JsonObject* object = entry.as_object();
    if (object == nullptr) continue;
    const std::optional<std::string> id = text_of(*object, "id");
    std::optional<PageControl> control;
    if (const JsonObject* definition = object_of(*object, "control")) {
      const JsonValue* stored = id && control_values != nullptr ? control_values->get(*id) : nullptr;
      control = read_control(*definition, stored);
    }
    const bool duplicate = id && ids_met.contains(*id);
    if (id) ids_met.insert(*id);
    if (control && (!id || duplicate)) continue;
    visit(*object, std::move(control));
  }
}

std::optional<std::string> aside_with_title(const JsonObject& props, const std::optional<std::string>& title) {
  return title ? text_of(props, "aside") : std::nullopt;
}

std::optional<PageLabeledAction> block_action(const JsonObject& props, const PageContext& context) {
  const JsonObject* action = object_of(props, "action");
  return action == nullptr ? std::nullopt : read_labeled_action(*action, context.context);
}

std::optional<PageBlock> read_figure(const JsonObject& props, const PageContext& context) {
  PageFigure figure;
  figure.picture_place = non_empty_text(props, "media") ? 0 : 1;
  figure.text = text_of(props, "caption");
  figure.action = block_action(props, context);
  if (text_is(props, "emphasis", "hero")) {
    std::vector<PageHeroStat> stats;
    std::size_t counted = 0;
    if (const JsonArray* entries = array_of(props, "stats")) {
      for (const JsonValue& entry : *entries) {
        if (counted == 4) break;
        const JsonObject* object = entry.as_object();
        if (object == nullptr || (object->get("value") == nullptr && object->get("percent") == nullptr)) continue;
        ++counted;
        if (auto stat = read_hero_stat(*object)) stats.push_back(std::move(*stat));
      }
    }
    if (!stats.empty()) {
      PageHero hero;
      hero.first = text_of(props, "title");
      hero.second = text_of(props, "subtitle");
      hero.third = text_of(props, "badge");
      PageHeroStat first = std::move(stats.front());
      stats.erase(stats.begin());
      hero.stats.emplace(std::move(first), std::move(stats));
      figure.hero = std::move(hero);
    }
  }
  return PageBlock{std::move(figure)};
}

std::optional<PageBlock> read_collection(const JsonObject& props, const PageContext& context) {
  const JsonArray* items = array_of(props, "items");
  if (items == nullptr) return std::nullopt;
  std::vector<ReadItem> kept;
  for_kept_items(*items, context.control_values, [&](const JsonObject& item, std::optional<PageControl> control) {
    kept.push_back(read_item(item, std::move(control), context.context));
  });
  if (kept.empty()) return std::nullopt;

  PageCollection collection;
  collection.title = text_of(props, "title");
  collection.aside = aside_with_title(props, collection.title);
  collection.compact = text_is(props, "density", "compact");
  collection.action = block_action(props, context);

  const std::optional<std::string> layout = text_of(props, "layout");
  const std::string_view form = layout ? std::string_view(*layout) : std::string_view();
  if (form == "grid") {
    const bool any_grid_value = std::any_of(kept.begin(), kept.end(), [](const ReadItem& r) { return r.grid.has_value(); });
    if (any_grid_value) {
      collection.layout.form = 1;
    } else {
      collection.layout.form = 2;
      collection.layout.stat_rows = grid_rows(kept.size());
    }
    for (ReadItem& read : kept) {
      read.item.tile_form = {static_cast<std::uint8_t>(any_grid_value ? 1 : 0), read.grid.value_or(0)};
    }
  } else {
    if (form == "carousel") collection.layout.form = 3;
    if (form == "sequence") collection.layout.form = 4;
    if (form == "chips") collection.layout.form = 5;
    if (form == "versus" && kept.size() == 2) collection.layout.form = 6;
    // Outside a grid the tile form is not drawn; it names the tile the item
    // would be.
    for (ReadItem& read : kept) read.item.tile_form = {1, read.grid.value_or(0)};
  }
  collection.items.reserve(kept.size());
  for (ReadItem& read : kept) collection.items.push_back(std::move(read.item));
  return PageBlock{std::move(collection)};
}

std::optional<PageBlock> read_chart(const JsonObject& props, const PageContext& context) {
  const std::optional<std::string> form = text_of(props, "form");
  if (!form) return std::nullopt;
  PageChart chart;
  if (*form == "bar" || *form == "line" || *form == "pie") {
    PageChartSeries series;
    series.shape = *form == "bar" ? 0 : *form == "line" ? 1 : 2;
    const JsonArray* labels = array_of(props, "labels");
    const JsonArray* values = array_of(props, "values");
    if (labels == nullptr || values == nullptr) return std::nullopt;
    for (const JsonValue& label : *labels) {
      auto text = label.as_str();
      if (!text) return std::nullopt;
      series.labels.emplace_back(*text);
    }
    for (const JsonValue& value : *values) {
      if (auto number = value.as_number()) series.values.push_back(*number);
    }
    if (series.labels.size() < 2 || series.labels.size() != series.values.size()) return std::nullopt;
    series.unit = text_of(props, "unit");
    chart.plot = std::move(series);
  } else if (*form == "scatter") {
    PageChartScatter scatter;
    if (const JsonArray* points = array_of(props, "points")) {
      for (const JsonValue& entry : *points) {
        if (const JsonObject* object = entry.as_object()) {
          if (auto point = read_point(*object)) scatter.points.push_back(std::move(*point));
        }
      }
    }
    if (scatter.points.empty()) return std::nullopt;
    scatter.x_axis_label = text_of(props, "x_label");
    scatter.y_axis_label = text_of(props, "y_label");
    chart.plot = std::move(scatter);
  } else {
    return std::nullopt;
  }
  chart.title = text_of(props, "title");
  chart.aside = aside_with_title(props, chart.title);
  chart.action = block_action(props, context);
  return PageBlock{std::move(chart)};
}

std::optional<PageBlock> read_table(const JsonObject& props) {
  const JsonArray* headers = array_of(props, "headers");
  const JsonArray* rows = array_of(props, "rows");
  if (headers == nullptr || headers->empty() || rows == nullptr) return std::nullopt;
  PageTable table;
  for (const JsonValue& header : *headers) {
    auto text = header.as_str();
    if (!text) return std::nullopt;
    table.headers.emplace_back(*text);
  }
  for (const JsonValue& entry : *rows) {
    const JsonArray* cells = entry.as_array();
    if (cells == nullptr) continue;
    std::vector<std::string> row;
    bool all_texts = true;
    for (const JsonValue& cell : *cells) {
      auto text = cell.as_str();
      if (!text) {
        all_texts = false;
        break;
      }
      row.emplace_back(*text);
    }
    if (all_texts) table.rows.push_back(std::move(row));
  }
  if (table.rows.empty()) return std::nullopt;
  table.title = text_of(props, "title");
  table.aside = aside_with_title(props, table.title);
  return PageBlock{std::move(table)};
}

std::optional<PageBlock> read_callout(const JsonObject& props) {
  auto text = non_empty_text(props, "text");
  if (!text) return std::nullopt;
  PageCallout callout;
  callout.text = split_runs(*text);
  callout.aside = text_of(props, "label");
  callout.strong = text_is(props, "tone", "strong");
  return PageBlock{std::move(callout)};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view line) {
  while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
  return line;
}

std::string join(const std::vector<std::string_view>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined.append(lines[i]);
  }
  return joined;
}

}  // namespace

PageContext page_context(const std::optional<json::JsonValue>& control_values,
                         const std::optional<std::string>& control_path) {
  PageContext context;
  context.context = control_path;
  if (control_values) {
    if (const JsonObject* all = control_values->as_object()) {
      if (const JsonValue* page = all->get(control_path.value_or(std::string()))) {
        context.control_values = page->as_object();
      }
    }
  }
  return context;
}

std::vector<PageBlock> decode_page(const json::JsonValue& blocks, const PageContext& context) {
  std::vector<PageBlock> page;
  const JsonArray* array = blocks.as_array();
  if (array == nullptr) return page;
  for (const JsonValue& entry : *array) {
    if (const JsonObject* object = entry.as_object()) {
      if (auto block = decode_block(*object, context)) page.push_back(std::move(*block));
    }
  }
  return page;
}

std::vector<PagePictureEntry> pictures(const json::JsonValue& blocks, const PageContext& context) {
  std::vector<PagePictureEntry> entries;
  const JsonArray* array = blocks.as_array();
  if (array == nullptr) return entries;
  std::uint64_t block_index = 0;
  for (const JsonValue& entry : *array) {
    const JsonObject* object = entry.as_object();
    if (object == nullptr) continue;
    const std::optional<PageBlock> block = decode_block(*object, context);
    if (!block) continue;
    const std::uint64_t index = block_index++;
    if (index > UINT32_MAX) break;
    const auto block_place = static_cast<std::uint32_t>(index);
    if (std::holds_alternative<PageFigure>(block->block)) {
      if (auto media = non_empty_text(*object, "media")) entries.push_back({0, {block_place, std::nullopt}, *media});
    } else if (std::holds_alternative<PageCollection>(block->block)) {
      const JsonArray* items = array_of(*object, "items");
      if (items == nullptr) continue;
      std::uint32_t item_index = 0;
      for_kept_items(*items, nullptr, [&](const JsonObject& item, const std::optional<PageControl>&) {
        const std::uint32_t place = item_index++;
        if (auto media = non_empty_text(item, "media")) entries.push_back({1, {block_place, place}, *media});
      });
    }
  }
  return entries;
}

std::optional<PageBlock> decode_block(const json::JsonObject& block, const PageContext& context) {
  const std::optional<std::string> type = text_of(block, "type");
  if (!type) return std::nullopt;
  if (*type == "prose") {
    auto markdown = text_of(block, "markdown");
    if (!markdown) return std::nullopt;
    return PageBlock{read_prose(*markdown)};
  }
  if (*type == "figure") return read_figure(block, context);
  if (*type == "collection") return read_collection(block, context);
  if (*type == "chart") return read_chart(block, context);
  if (*type == "table") return read_table(block);
  if (*type == "callout") return read_callout(block);
  return std::nullopt;
}

std::string number_text(double value) {
  char buffer[400];
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15) {
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value));
    return std::string(buffer, end);
  }
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
  // The shortest digits that read back, then moved into positional form.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  if (exponent < 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
    return out;
  }
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out.append(digits);
    out.append(whole - digits.size(), '0');
    return out;
  }
  out.append(digits, 0, whole);
  out.push_back('.');
  out.append(digits, whole);
  return out;
}

std::optional<std::string> rank_text(double rank) {
  if (!is_whole_below(rank, kTwoTo53)) return std::nullopt;
  const auto number = static_cast<std::int64_t>(rank);
  // The remainders keep the sign, so a negative rank takes "th".
  const std::int64_t tens = number % 10;
  const std::int64_t hundreds = number % 100;
  const char* suffix = "th";
  if (tens == 1 && hundreds != 11) suffix = "st";
  if (tens == 2 && hundreds != 12) suffix = "nd";
  if (tens == 3 && hundreds != 13) suffix = "rd";
  return std::to_string(number) + suffix;
}

PageText split_runs(std::string_view text) {
  PageText runs;
  std::string plain;
  auto flush_plain = [&] {
    if (!plain.empty()) runs.push_back(PageTextRun{std::move(plain), 0});
    plain.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '*') {
      const bool strong = text.substr(i, 2) == "**";
      const std::size_t marker = strong ? 2 : 1;
      const std::string_view closer = strong ? "**" : "*";
      // At least one character between the markers.
      const std::size_t close = text.find(closer, i + marker + 1);
      if (close != std::string_view::npos) {
        flush_plain();
        runs.push_back(PageTextRun{std::string(text.substr(i + marker, close - i - marker)),
                                   static_cast<std::uint8_t>(strong ? 1 : 2)});
        i = close + marker;
        continue;
      }
      if (strong) {
        // "**" that closes nothing may still open a single-asterisk run.
        const std::size_t single = text.find('*', i + 2);
        if (single != std::string_view::npos) {
          plain.push_back('*');
          ++i;
          continue;
        }
      }
    }
    plain.push_back(text[i]);
    ++i;
  }
  flush_plain();
  return runs;
}

std::vector<PageProseSegment> read_prose(std::string_view markdown) {
  std::vector<PageProseSegment> segments;
  std::vector<std::string_view> paragraph;
  std::vector<std::string_view> quote;
  std::vector<PageText> list;
  auto end_paragraph = [&] {
    if (!paragraph.empty()) segments.push_back(PageProseSegment{2, {split_runs(join(paragraph))}});
    paragraph.clear();
  };
  auto end_quote = [&] {
    if (!quote.empty()) segments.push_back(PageProseSegment{4, {split_runs(join(quote))}});
    quote.clear();
  };
  auto end_list = [&] {
    if (!list.empty()) segments.push_back(PageProseSegment{3, std::move(list)});
    list.clear();
  };
  std::size_t start = 0;
  while (start <= markdown.size()) {
    std::size_t stop = markdown.find('\n', start);
    if (stop == std::string_view::npos) stop = markdown.size();
    const std::string_view line = trim(markdown.substr(start, stop - start));
    start = stop + 1;

    std::size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    if (line.empty()) {
      end_paragraph();
      end_list();
      end_quote();
    } else if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == ' ') {
      end_paragraph();
      end_list();
      end_quote();
      segments.push_back(
          PageProseSegment{static_cast<std::uint8_t>(hashes == 1 ? 0 : 1), {split_runs(trim(line.substr(hashes + 1)))}});
    } else if (line.size() >= 2 && line[0] == '-' && line[1] == ' ') {
      end_paragraph();
      end_quote();
      list.push_back(split_runs(line.substr(2)));
    } else if (line[0] == '>') {
      end_paragraph();
      end_list();
      std::string_view rest = line.substr(1);
      if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      quote.push_back(rest);
    } else {
      end_list();
      end_quote();
      paragraph.push_back(line);
    }
  }
  end_paragraph();
  end_list();
  end_quote();
  return segments;
}

std::optional<PageAction> read_tap(const json::JsonObject& props, const TapContext& context) {
  static constexpr std::string_view kKeys[] = {"url", "ref", "prompt", "send"};
  std::optional<std::size_t> chosen;
  for (std::size_t k = 0; k < 4; ++k) {
    if (!non_empty_text(props, kKeys[k])) continue;
    // A tap names exactly one target.
    if (chosen) return std::nullopt;
    chosen = k;
  }
  if (!chosen) return std::nullopt;
  PageAction action;
  action.text = *non_empty_text(props, kKeys[*chosen]);
  switch (*chosen) {
    case 0:
      action.action = PageAction::Case::url;
      return action;
    case 1:
      if (!is_page_reference(action.text)) return std::nullopt;
      action.action = PageAction::Case::ref;
      return action;
    case 2:
      if (!context.context) return std::nullopt;
      action.action = PageAction::Case::prompt;
      action.second = context.title;
      action.third = context.id;
      action.fourth = *context.context;
      return action;
    default:
      action.action = PageAction::Case::send;
      return action;
  }
}

std::optional<PageLabeledAction> read_labeled_action(const json::JsonObject& props,
                                                     const std::optional<std::string>& context) {
  auto label = text_of(props, "label");
  if (!label) return std::nullopt;
  auto action = read_tap(props, TapContext{*label, std::nullopt, context});
  if (!action) return std::nullopt;
  return PageLabeledAction{std::move(*label), std::move(*action)};
}

std::optional<PageHeroStat> read_hero_stat(const json::JsonObject& props) {
  PageHeroStat stat;
  stat.label = text_of(props, "label");
  if (auto percent = percent_of(props)) {
    stat.value = std::move(*percent);
    return stat;
  }
  if (auto value = value_text(props)) {
    stat.value = std::pair(std::move(*value), text_of(props, "unit"));
    return stat;
  }
  return std::nullopt;
}

std::optional<PageScale> read_scale(const json::JsonObject& props) {
  auto label = text_of(props, "label");
  auto value = number_of(props, "value");
  if (!label || !value || !is_whole_below(*value, kTwoTo53)) return std::nullopt;
  return PageScale{std::move(*label), static_cast<std::uint8_t>(std::clamp(*value, 0.0, 5.0)), 5};
}

std::optional<PageScatterPoint> read_point(const json::JsonObject& props) {
  auto label = text_of(props, "label");
  auto x = number_of(props, "x");
  auto y = number_of(props, "y");
  if (!label || !x || !y) return std::nullopt;
  return PageScatterPoint{std::move(*label), *x, *y};
}

std::optional<PageControl> read_control(const json::JsonObject& control, const json::JsonValue* stored) {
  const JsonValue* value = stored != nullptr ? stored : control.get("value");
  // Without a value the control has no state to show.
  if (value == nullptr) return std::nullopt;
  std::optional<std::string> shown;
  if (auto flag = value->as_bool()) shown = *flag ? "true" : "false";
  if (auto number = value->as_number()) shown = number_text(*number);
  if (auto text = value->as_str()) shown = std::string(*text);
  if (!shown) return std::nullopt;

  PageControl read;
  if (text_is(control, "kind", "checkbox")) {
    read.control = PageControl::Case::checkbox;
    read.checked = value->as_bool().value_or(false);
    return read;
  }
  if (text_is(control, "kind", "stepper")) {
    read.control = PageControl::Case::stepper;
    read.text = number_text(value->as_number().value_or(0));
    return read;
  }
  if (text_is(control, "kind", "choice")) {
    const JsonArray* options = array_of(control, "options");
    if (options == nullptr || options->empty()) return std::nullopt;
    read.control = PageControl::Case::choice;
    for (const JsonValue& option : *options) {
      auto text = option.as_str();
      if (!text) return std::nullopt;
      read.options.emplace_back(*text);
    }
    const auto found = std::find(read.options.begin(), read.options.end(), *shown);
    if (found != read.options.end()) read.chosen = static_cast<std::uint32_t>(found - read.options.begin());
    return read;
  }
  if (text_is(control, "kind", "rating")) {
    read.control = PageControl::Case::rating;
    const double stars = value->as_number().value_or(0);
    read.first = stars < 1 || std::isnan(stars) ? 0 : static_cast<std::uint8_t>(std::min(std::trunc(stars), 5.0));
    read.second = 5;
    return read;
  }
  return std::nullopt;
}

std::vector<std::optional<std::uint8_t>> grid_rows(std::size_t count) {
  std::vector<std::optional<std::uint8_t>> rows;
  const std::size_t row_count = (count + 1) / 2;
  for (std::size_t r = 0; r < row_count; ++r) {
    if (2 * r + 1 == count) {
      rows.emplace_back(std::nullopt);
    } else {
      rows.emplace_back(static_cast<std::uint8_t>(r % 2));
    }
  }
  return rows;
}

bool is_page_reference(std::string_view text) {
  if (text.empty() || text.size() > 1024) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
}

}  // namespace tavrin::drawing_wire::page_reading
