#include "core/app-binding/drawing_wire/chart_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace tavrin::drawing_wire::page_chart {
namespace {

constexpr double kCanvas = 306;
constexpr double kWidestScaledWidth = 293.76;
constexpr double kRingScale = 0.96;
constexpr double kFades[] = {1.0, 0.78, 0.6, 0.45, 0.32, 0.2};

double fade(std::size_t i) { return kFades[i % 6]; }

enum class Shape { bars, line, ring, scatter };

Shape shape_of(const PageChartPlot& plot) {
  if (std::holds_alternative<PageChartScatter>(plot)) return Shape::scatter;
  switch (std::get<PageChartSeries>(plot).shape) {
    case 0:
      return Shape::bars;
    case 1:
      return Shape::line;
    default:
      return Shape::ring;
  }
}

// The texts of a chart and where each family of them stands in the list.
struct Layout {
  Shape shape = Shape::bars;
  double scale = 1;
  std::vector<PageChartText> texts;
  std::size_t values = 0;  // bars, line: value text i is text i
  std::size_t labels = 0;  // bars, line: wide label j at values + j, narrow at values + labels + j
  std::size_t rows = 0;    // ring: row i is label 2i and value 2i + 1
  std::size_t points = 0;  // scatter: point label i is text i
  std::optional<std::size_t> x_title, y_title;
  std::vector<double> centres;  // bars and line: canvas x of each value
  double bar_width = 0;
};

PageChartText text(std::string text, double size, PageChartWeight weight, PageChartInk ink) {
  return PageChartText{std::move(text), size, weight, ink, std::nullopt};
}

// Labels first wide (one line), then narrow (wrapping under two steps).
void category_labels(Layout& layout, const std::vector<std::string>& labels, double step) {
  const double s = layout.scale;
  layout.labels = labels.size();
  for (const std::string& label : labels) {
    layout.texts.push_back(text(label, 10 * s, PageChartWeight::regular, PageChartInk::muted));
  }
  const double narrow = std::max((2 * step - 4) * s, 0.0);
  for (const std::string& label : labels) {
    PageChartText wrapped = text(label, 9 * s, PageChartWeight::regular, PageChartInk::muted);
    if (std::isfinite(narrow)) wrapped.wrap_width = narrow;
    layout.texts.push_back(std::move(wrapped));
  }
}

bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::optional<Layout> lay_out(const PageChartPlot& plot, double width) {
  if (!std::isfinite(width) || width <= 0) return std::nullopt;
  Layout layout;
  layout.shape = shape_of(plot);
  layout.scale = layout.shape == Shape::ring ? kRingScale : std::min(width, kWidestScaledWidth) / kCanvas;
  const double s = layout.scale;

  if (layout.shape == Shape::scatter) {
    const auto& scatter = std::get<PageChartScatter>(plot);
    for (const PageScatterPoint& point : scatter.points) {
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    }
    layout.points = scatter.points.size();
    for (const PageScatterPoint& point : scatter.points) {
      layout.texts.push_back(text(point.label, 10 * s, PageChartWeight::medium, PageChartInk::ink_soft));
    }
    if (scatter.x_axis_label) {
      layout.x_title = layout.texts.size();
      layout.texts.push_back(text(*scatter.x_axis_label, 9 * s, PageChartWeight::regular, PageChartInk::axis_name));
    }
    if (scatter.y_axis_label) {
      layout.y_title = layout.texts.size();
      layout.texts.push_back(text(*scatter.y_axis_label, 9 * s, PageChartWeight::regular, PageChartInk::axis_name));
    }
    return layout;
  }

  const auto& series = std::get<PageChartSeries>(plot);
  // A ring's values become arcs and texts as well: a value that is not
  // finite has no sweep to draw.
  if (!all_finite(series.values)) return std::nullopt;
  const std::size_t n = series.values.size();
  if (layout.shape == Shape::ring) {
    layout.rows = std::min(series.labels.size(), n);
    for (std::size_t i = 0; i < layout.rows; ++i) {
      layout.texts.push_back(text(series.labels[i], 13 * s, PageChartWeight::regular, PageChartInk::text_primary));
      layout.texts.push_back(text(value_text(series.values[i]), 13 * s, PageChartWeight::medium, PageChartInk::ink));
    }
    return layout;
  }

  layout.values = n;
  double step = 0;
  if (layout.shape == Shape::bars) {
    const double count = static_cast<double>(n);
    layout.bar_width = n == 0 ? 64 : std::min((kCanvas - 10 * (count - 1)) / count, 64.0);
    const double left = (kCanvas - (count * layout.bar_width + 10 * (count - 1))) / 2;
    step = layout.bar_width + 10;
    for (std::size_t i = 0; i < n; ++i) {
      layout.centres.push_back(left + static_cast<double>(i) * step + layout.bar_width / 2);
    }
    for (double value : series.values) {
      layout.texts.push_back(text(value_text(value), 12 * s, PageChartWeight::medium, PageChartInk::ink));
    }
  } else {
    step = n > 1 ? kCanvas / static_cast<double>(n - 1) : INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = i == 0 ? 3 : i + 1 == n ? kCanvas - 3 : static_cast<double>(i) * step;
      layout.centres.push_back(x);
    }
    for (double value : series.values) {
      layout.texts.push_back(text(value_text(value), 10 * s, PageChartWeight::regular, PageChartInk::muted_body));
    }
  }
  category_labels(layout, series.labels, step);
  return layout;
}

// Places texts and marks in answer units.
class Marks {
 public:
  Marks(const Layout& layout, const std::vector<FaceSize>& sizes) : layout_(layout), sizes_(sizes) {}

  double s() const { return layout_.scale; }
  const FaceSize& size(std::size_t text) const { return sizes_[text]; }

  // The canvas x kept so that the text stays one unit inside the canvas.
  double clamped_x(std::size_t text, double px) const {
    const double half = size(text).width / (2 * s());
    return std::max(std::min(px, kCanvas - half - 1), half + 1);
  }
  void centred(std::size_t text, double px, double py, bool vertical = false) {
    const FaceSize& m = size(text);
    marks.push_back(ChartTextMark{static_cast<std::uint32_t>(text),
                                  PlacementFrame{px * s() - m.width / 2, py * s() - m.height / 2, m.width, m.height},
                                  vertical});
  }
  void placed(std::size_t text, PlacementFrame frame) {
    marks.push_back(ChartTextMark{static_cast<std::uint32_t>(text), frame, false});
  }
  ChartPoint point(double x, double y) const { return ChartPoint{x * s(), y * s()}; }

  std::vector<PageChartMark> marks;

 private:
  const Layout& layout_;
  const std::vector<FaceSize>& sizes_;
};

// Whether neighbouring wide labels run into each other.
bool labels_collide(const Layout& layout, const Marks& marks, std::size_t count) {
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::size_t a = layout.values + i;
    const std::size_t b = a + 1;
    const double width_a = marks.size(a).width / layout.scale;
    const double width_b = marks.size(b).width / layout.scale;
    const double centre_a = marks.clamped_x(a, layout.centres[i]);
    const double centre_b = marks.clamped_x(b, layout.centres[i + 1]);
    if ((width_a + width_b) / 2 + 2 > centre_b - centre_a) return true;
  }
  return false;
}

void label_mark(const Layout& layout, Marks& marks, std::size_t i, bool collide) {
  if (i >= layout.labels) return;
  if (!collide) {
    const std::size_t wide = layout.values + i;
    marks.centred(wide, marks.clamped_x(wide, layout.centres[i]), 163);
    return;
  }
  const std::size_t narrow = layout.values + layout.labels + i;
  marks.centred(narrow, marks.clamped_x(narrow, layout.centres[i]), i % 2 == 0 ? 149 : 163);
}

PageChartFrames bars(const Layout& layout, const PageChartSeries& series, Marks& marks) {
  const double s = layout.scale;
  const std::size_t n = layout.values;
  const bool collide = labels_collide(layout, marks, std::min(n, layout.labels));
  const double base = collide ? 140 : 152;
  const double greatest = n == 0 ? 1 : *std::max_element(series.values.begin(), series.values.end());
  const double units = (base - 18) / std::max(1.0, greatest);
  const double w = layout.bar_width;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = series.values[i];
    const double height = std::max(units * v, v > 0 ? 3.0 : 0.0);
    const double c = layout.centres[i];
    if (height > 0) {
      marks.marks.push_back(ChartBar{PlacementFrame{(c - w / 2) * s, (base - height) * s, w * s, height * s},
                                     std::min({height, w / 2, 4.0}) * s, n > 6 ? 1.0 : fade(i)});
    }
    marks.centred(i, c, std::max(base - height - 9, 9.0));
    label_mark(layout, marks, i, collide);
  }
  return PageChartFrames{kCanvas * s, 170 * s, std::move(marks.marks)};
}

PageChartFrames line(const Layout& layout, const PageChartSeries& series, Marks& marks) {
  const double s = layout.scale;
  const std::size_t n = layout.values;
  const bool collide = labels_collide(layout, marks, std::min(n, layout.labels));
  const double base = collide ? 140 : 148;
  double low = 0;
  double greatest = 1;
  for (double v : series.values) {
    low = std::min(low, v);
    greatest = std::max(greatest, v);
  }
  const double span = greatest - low;
  std::vector<ChartPoint> canvas;
  for (std::size_t i = 0; i < n; ++i) {
    canvas.push_back(ChartPoint{layout.centres[i], base - (series.values[i] - low) / span * (base - 14)});
  }
  ChartLine through;
  through.stroke_width = 2 * s;
  for (const ChartPoint& p : canvas) through.points.push_back(marks.point(p.x, p.y));
  marks.marks.push_back(std::move(through));
  for (std::size_t i = 0; i < n; ++i) {
    marks.marks.push_back(ChartDot{marks.point(canvas[i].x, canvas[i].y), 6 * s, PageChartInk::ink, 1});
    marks.centred(i, marks.clamped_x(i, canvas[i].x), canvas[i].y - 11);
    label_mark(layout, marks, i, collide);
  }
  return PageChartFrames{kCanvas * s, 170 * s, std::move(marks.marks)};
}

PageChartFrames ring(const Layout& layout, const PageChartSeries& series, Marks& marks, double width) {
  const double s = layout.scale;
  const double diameter = 120 * s;
  std::vector<double> row_heights;
  for (std::size_t i = 0; i < layout.rows; ++i) {
    row_heights.push_back(std::max({8 * s, marks.size(2 * i).height, marks.size(2 * i + 1).height}));
  }
  const double legend = row_heights.empty() ? 0
                                            : std::accumulate(row_heights.begin(), row_heights.end(), 0.0) +
                                                  6 * s * static_cast<double>(row_heights.size() - 1);
  const double height = std::max(diameter, legend);

  double total = 0;
  for (double v : series.values) {
    if (v > 0) total += v;
  }
  if (total == 0) total = 1;
  double cumulative = 0;
  for (std::size_t i = 0; i < series.values.size(); ++i) {
    const double fraction = std::max(series.values[i], 0.0) / total;
    if (fraction > 0) {
      marks.marks.push_back(ChartArc{ChartPoint{diameter / 2, height / 2}, diameter * 34 / 96, diameter * 20 / 96,
                                     cumulative * 360 - 90, fraction * 360, fade(i)});
    }
    cumulative += fraction;
  }

  const double x0 = diameter + 20 * s;
  const double right = std::max(width, x0);
  double top = (height - legend) / 2;
  for (std::size_t i = 0; i < layout.rows; ++i) {
    const double centre = top + row_heights[i] / 2;
    marks.marks.push_back(ChartDot{ChartPoint{x0 + 4 * s, centre}, 8 * s, PageChartInk::ink, fade(i)});
    const FaceSize& label = marks.size(2 * i);
    const FaceSize& value = marks.size(2 * i + 1);
    const double label_left = x0 + 14 * s;
    const double label_width = std::min(label.width, std::max(right - value.width - 16 * s - label_left, 0.0));
    marks.placed(2 * i, PlacementFrame{label_left, centre - label.height / 2, label_width, label.height});
    marks.placed(2 * i + 1, PlacementFrame{right - value.width, centre - value.height / 2, value.width, value.height});
    top += row_heights[i] + 6 * s;
  }
  return PageChartFrames{width, height, std::move(marks.marks)};
}

PageChartFrames scatter(const Layout& layout, const PageChartScatter& plot, Marks& marks) {
  const double s = layout.scale;
  auto range = [&](auto coordinate) {
    double low = INFINITY;
    double high = -INFINITY;
    for (const PageScatterPoint& p : plot.points) {
      low = std::min(low, coordinate(p));
      high = std::max(high, coordinate(p));
    }
    const double span = high - low;
    return std::pair(low, span == 0 ? 1.0 : span);
  };
  const auto [x_low, x_span] = range([](const PageScatterPoint& p) { return p.x; });
  const auto [y_low, y_span] = range([](const PageScatterPoint& p) { return p.y; });

  ChartStrokes axes;
  axes.stroke_width = 1.5 * s;
  axes.ink = PageChartInk::axis;
  axes.lists = {{marks.point(34, 16), marks.point(34, 272), marks.point(294, 272)},
                {marks.point(30, 22), marks.point(34, 14), marks.point(38, 22)},
                {marks.point(288, 268), marks.point(296, 272), marks.point(288, 276)}};
  marks.marks.push_back(std::move(axes));
  for (std::size_t i = 0; i < layout.points; ++i) {
    const PageScatterPoint& p = plot.points[i];
    const double x = 46 + 232 * ((p.x - x_low) / x_span);
    const double y = 260 - 226 * ((p.y - y_low) / y_span);
    marks.marks.push_back(ChartDot{marks.point(x, y), 11 * s, PageChartInk::ink, 1});
    marks.centred(i, marks.clamped_x(i, x), y + 15);
  }
  if (layout.x_title) marks.centred(*layout.x_title, 170, 295);
  if (layout.y_title) marks.centred(*layout.y_title, 12, 136, true);
  return PageChartFrames{kCanvas * s, kCanvas * s, std::move(marks.marks)};
}

}  // namespace

std::string value_text(double value) {
  value += 0.0;
  char buffer[400];
  if (std::trunc(value) == value || !std::isfinite(value)) {
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return std::string(buffer, end);
  }
  const double rounded = std::round(value * 10) / 10 + 0.0;
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, 1);
  return std::string(buffer, end);
}

std::vector<PageChartText> texts(const PageChartPlot& plot, double width) {
  auto layout = lay_out(plot, width);
  return layout ? std::move(layout->texts) : std::vector<PageChartText>{};
}

std::optional<PageChartFrames> frames(const PageChartPlot& plot, double width, const std::vector<FaceSize>& sizes) {
  const auto layout = lay_out(plot, width);
  if (!layout || sizes.size() != layout->texts.size()) return std::nullopt;
  for (const FaceSize& size : sizes) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0) {
      return std::nullopt;
    }
  }
  Marks marks(*layout, sizes);
  switch (layout->shape) {
    case Shape::bars:
      return bars(*layout, std::get<PageChartSeries>(plot), marks);
    case Shape::line:
      return line(*layout, std::get<PageChartSeries>(plot), marks);
    case Shape::ring:
      return ring(*layout, std::get<PageChartSeries>(plot), marks, width);
    case Shape::scatter:
      return scatter(*layout, std::get<PageChartScatter>(plot), marks);
  }
  return std::nullopt;
}

}  // namespace tavrin::drawing_wire::page_chart
