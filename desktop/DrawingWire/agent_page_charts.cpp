#include "desktop/DrawingWire/agent_page_charts.h"

#include <algorithm>

namespace tavrin::desktop::drawing_wire {

namespace {

bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), chart_same_number);
}

bool same_width(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || chart_same_number(*a, *b));
}

constexpr const char* kInkSentence = "a case of a chart's ink";

}  // namespace

bool PageChartPlot::operator==(const PageChartPlot& o) const {
  return which == o.which && labels == o.labels && same_numbers(values, o.values) && caption == o.caption &&
         points == o.points && x_axis == o.x_axis && y_axis == o.y_axis;
}

bool PageChartText::operator==(const PageChartText& o) const {
  return text == o.text && chart_same_number(size, o.size) && weight == o.weight && ink == o.ink &&
         same_width(width, o.width);
}

bool PageChartBar::operator==(const PageChartBar& o) const {
  return frame == o.frame && chart_same_number(radius, o.radius) && chart_same_number(opacity, o.opacity);
}

bool PageChartLine::operator==(const PageChartLine& o) const {
  return points == o.points && chart_same_number(width, o.width);
}

bool PageChartDot::operator==(const PageChartDot& o) const {
  return center == o.center && chart_same_number(diameter, o.diameter) && ink == o.ink &&
         chart_same_number(opacity, o.opacity);
}

bool PageChartArc::operator==(const PageChartArc& o) const {
  return center == o.center && same_numbers({radius, thickness, start, sweep, opacity},
                                            {o.radius, o.thickness, o.start, o.sweep, o.opacity});
}

bool PageChartStrokes::operator==(const PageChartStrokes& o) const {
  return runs == o.runs && chart_same_number(width, o.width) && ink == o.ink;
}

bool PageChartFrames::operator==(const PageChartFrames& o) const {
  return chart_same_number(width, o.width) && chart_same_number(height, o.height) && marks == o.marks;
}

namespace decode {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

namespace {

PageScatterPoint scatter_point(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    PageScatterPoint point;
    point.label = p.read_text(r);
    p.next(r);
    point.x = r.read_float();
    p.next(r);
    point.y = r.read_float();
    return point;
  });
}

PageChartPoint chart_point(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    PageChartPoint point;
    p.next(r);
    point.x = r.read_float();
    p.next(r);
    point.y = r.read_float();
    return point;
  });
}

std::vector<PageChartPoint> chart_points(R& reader) { return read::list<PageChartPoint>(reader, chart_point); }

PageChartInk chart_ink(R& reader) { return read::case_of<PageChartInk>(reader, 6, kInkSentence); }

}  // namespace

PageChartPlot page_chart_plot(R& reader) {
  return read::places(reader, [](P& p, R& r) {
    PageChartPlot plot;
    p.next(r);
    plot.which = read::case_of<PageChartPlotCase>(r, 3, "a case of a chart's plot");
    p.next(r);
    if (plot.which == PageChartPlotCase::Scatter) {
      plot.points = read::list<PageScatterPoint>(r, scatter_point);
      p.next(r);
      plot.x_axis = read::optional_text(r);
      p.next(r);
      plot.y_axis = read::optional_text(r);
    } else {
      plot.labels = read::texts(r);
      p.next(r);
      plot.values = read::list<double>(r, [](R& rr) { return rr.read_float(); });
      p.next(r);
      plot.caption = read::optional_text(r);
    }
    return plot;
  });
}

PageChartText page_chart_text(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> text;
  std::optional<double> size;
  std::optional<PageChartWeight> weight;
  std::optional<PageChartInk> ink;
  PageChartText out;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: text = reader.read_text(); break;
      case 1: size = reader.read_float(); break;
      case 2: weight = read::case_of<PageChartWeight>(reader, 1, "a case of a chart text's weight"); break;
      case 3: ink = chart_ink(reader); break;
      case 4: out.width = reader.read_float(); break;
      default: reader.skip(); break;
    }
  }
  out.text = read::required(std::move(text), record.start(), "the key TEXT of `page_chart_text`");
  out.size = read::required(size, record.start(), "the key SIZE of `page_chart_text`");
  out.weight = read::required(weight, record.start(), "the key WEIGHT of `page_chart_text`");
  out.ink = read::required(ink, record.start(), "the key INK of `page_chart_text`");
  return out;
}

std::vector<PageChartText> page_chart_texts(R& reader) {
  return read::list<PageChartText>(reader, page_chart_text);
}

PageChartMark page_chart_mark(R& reader) {
  return read::places(reader, [](P& p, R& r) -> PageChartMark {
    p.next(r);
    const auto which = read::case_number(r, 5, "a case of a chart's mark");
    auto number = [&] {
      p.next(r);
      return r.read_float();
    };
    switch (which) {
      case 0: {
        PageChartBar bar;
        p.next(r);
        bar.frame = placement_frame(r);
        bar.radius = number();
        bar.opacity = number();
        return bar;
      }
      case 1: {
        PageChartLine line;
        p.next(r);
        line.points = chart_points(r);
        line.width = number();
        return line;
      }
      case 2: {
        PageChartDot dot;
        p.next(r);
        dot.center = chart_point(r);
        dot.diameter = number();
        p.next(r);
        dot.ink = chart_ink(r);
        dot.opacity = number();
        return dot;
      }
      case 3: {
        PageChartArc arc;
        p.next(r);
        arc.center = chart_point(r);
        arc.radius = number();
        arc.thickness = number();
        arc.start = number();
        arc.sweep = number();
        arc.opacity = number();
        return arc;
      }
      case 4: {
        PageChartStrokes strokes;
        p.next(r);
        strokes.runs = read::list<std::vector<PageChartPoint>>(r, chart_points);
        strokes.width = number();
        p.next(r);
        strokes.ink = chart_ink(r);
        return strokes;
      }
      default: {
        PageChartTextMark text;
        p.next(r);
        text.index = read::unsigned32(r);
        p.next(r);
        text.frame = placement_frame(r);
        p.next(r);
        text.turned = r.read_bool();
        return text;
      }
    }
  });
}

std::optional<PageChartFrames> optional_page_chart_frames(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  auto record = DrawingWireRecord::read(reader);
  std::optional<double> width, height;
  PageChartFrames out;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: width = reader.read_float(); break;
      case 1: height = reader.read_float(); break;
      case 2: out.marks = read::list<PageChartMark>(reader, page_chart_mark); break;
      default: reader.skip(); break;
    }
  }
  out.width = read::required(width, record.start(), "the key WIDTH of `page_chart_frames`");
  out.height = read::required(height, record.start(), "the key HEIGHT of `page_chart_frames`");
  return out;
}

}  // namespace decode

namespace answer_forms {
const AnswerForm<std::vector<PageChartText>> agent_page_chart_texts{192, decode::page_chart_texts};
const AnswerForm<std::optional<PageChartFrames>> agent_page_chart_frames{193, decode::optional_page_chart_frames};
}  // namespace answer_forms

void AgentPageChartMessages::plot(const PageChartPlot& plot) {
  const auto which = case_numbers::checked(plot.which, PageChartPlotCase::Scatter, "AgentPageChartMessages::plot");
  auto optional_text = [this](const std::optional<std::string>& text) {
    if (text) {
      out().text(*text);
    } else {
      out().null();
    }
  };
  out().head(0x80, 4);
  out().head(0x00, which);
  if (plot.which == PageChartPlotCase::Scatter) {
    out().head(0x80, plot.points.size());
    for (const auto& point : plot.points) {
      out().head(0x80, 3);
      out().text(point.label);
      out().float64(point.x);
      out().float64(point.y);
    }
    optional_text(plot.x_axis);
    optional_text(plot.y_axis);
  } else {
    out().head(0x80, plot.labels.size());
    for (const auto& label : plot.labels) out().text(label);
    out().head(0x80, plot.values.size());
    for (double value : plot.values) out().float64(value);
    optional_text(plot.caption);
  }
}

KernelQuestion<std::vector<PageChartText>> AgentPageChartMessages::chart_texts(const PageChartPlot& plot,
                                                                               double width) {
  writer_.begin(192, 2);
  this->plot(plot);
  out().float64(width);
  return {answer_forms::agent_page_chart_texts, out().written()};
}

KernelQuestion<std::optional<PageChartFrames>> AgentPageChartMessages::chart_frames(
    const PageChartPlot& plot, double width, const std::vector<PlacementSize>& sizes) {
  writer_.begin(193, 3);
  this->plot(plot);
  out().float64(width);
  out().head(0x80, sizes.size());
  for (const auto& size : sizes) {
    out().head(0x80, 2);
    out().float64(size.width);
    out().float64(size.height);
  }
  return {answer_forms::agent_page_chart_frames, out().written()};
}

}  // namespace tavrin::desktop::drawing_wire
