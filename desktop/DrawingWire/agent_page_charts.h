#pragma once

// The charts of agent pages: the plot a chart block carries, the two pure
// questions the desktop asks the core about it (the texts the chart shows,
// then its laid-out marks given the texts' measured sizes), and the readers
// of both answers. Written through a `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/window_messages.h"
#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire {

// Numbers of chart records compare by value, with NaN equal to NaN.
inline bool chart_same_number(double a, double b) { return a == b || (a != a && b != b); }

struct PageScatterPoint {
  std::string label;
  double x = 0, y = 0;
  bool operator==(const PageScatterPoint& o) const {
    return label == o.label && chart_same_number(x, o.x) && chart_same_number(y, o.y);
  }
};

enum class PageChartPlotCase : std::uint8_t { Bar, Line, Pie, Scatter };

// What a chart plots. Bar, line and pie plots use the labels, values and
// caption; a scatter plot uses the points and the two axis names.
struct PageChartPlot {
  PageChartPlotCase which{};
  std::vector<std::string> labels;
  std::vector<double> values;
  std::optional<std::string> caption;
  std::vector<PageScatterPoint> points;
  std::optional<std::string> x_axis, y_axis;
  bool operator==(const PageChartPlot& o) const;
};

struct PageChartPoint {
  double x = 0, y = 0;
  bool operator==(const PageChartPoint& o) const { return chart_same_number(x, o.x) && chart_same_number(y, o.y); }
};

enum class PageChartWeight : std::uint8_t { Regular, Medium };
enum class PageChartInk : std::uint8_t { Ink, InkSoft, Muted, MutedBody, Axis, AxisName, TextPrimary };

// One text the chart shows, with its face; measured within `width` when set.
struct PageChartText {
  std::string text;
  double size = 0;
  PageChartWeight weight{};
  PageChartInk ink{};
  std::optional<double> width;
  bool operator==(const PageChartText& o) const;
};

struct PageChartBar {
  PlacementFrame frame;
  double radius = 0, opacity = 0;
  bool operator==(const PageChartBar& o) const;
};
struct PageChartLine {
  std::vector<PageChartPoint> points;
  double width = 0;
  bool operator==(const PageChartLine& o) const;
};
struct PageChartDot {
  PageChartPoint center;
  double diameter = 0;
  PageChartInk ink{};
  double opacity = 0;
  bool operator==(const PageChartDot& o) const;
};
struct PageChartArc {
  PageChartPoint center;
  double radius = 0, thickness = 0, start = 0, sweep = 0, opacity = 0;  // start and sweep in degrees
  bool operator==(const PageChartArc& o) const;
};
struct PageChartStrokes {
  std::vector<std::vector<PageChartPoint>> runs;  // each run one polyline
  double width = 0;
  PageChartInk ink{};
  bool operator==(const PageChartStrokes& o) const;
};
// Places the text at `index` of the texts answer into `frame`; a turned text
// is drawn turned by -90 degrees.
struct PageChartTextMark {
  std::uint32_t index = 0;
  PlacementFrame frame;
  bool turned = false;
  bool operator==(const PageChartTextMark&) const = default;
};
using PageChartMark =
    std::variant<PageChartBar, PageChartLine, PageChartDot, PageChartArc, PageChartStrokes, PageChartTextMark>;

// The laid-out chart in its own coordinates, origin at the top left.
struct PageChartFrames {
  double width = 0, height = 0;
  std::vector<PageChartMark> marks;
  bool operator==(const PageChartFrames& o) const;
};

namespace decode {
PageChartPlot page_chart_plot(DrawingWireReader& reader);
PageChartText page_chart_text(DrawingWireReader& reader);
std::vector<PageChartText> page_chart_texts(DrawingWireReader& reader);
PageChartMark page_chart_mark(DrawingWireReader& reader);
std::optional<PageChartFrames> optional_page_chart_frames(DrawingWireReader& reader);
}  // namespace decode

namespace answer_forms {
extern const AnswerForm<std::vector<PageChartText>> agent_page_chart_texts;             // 192
extern const AnswerForm<std::optional<PageChartFrames>> agent_page_chart_frames;       // 193
}  // namespace answer_forms

class AgentPageChartMessages {
 public:
  explicit AgentPageChartMessages(ToCoreWriter& writer) : writer_(writer) {}

  // The texts the chart will show, for the chart's inner width.
  KernelQuestion<std::vector<PageChartText>> chart_texts(const PageChartPlot& plot, double width);
  // The chart's marks, given the measured sizes of the texts in answer order.
  KernelQuestion<std::optional<PageChartFrames>> chart_frames(const PageChartPlot& plot, double width,
                                                              const std::vector<PlacementSize>& sizes);

 private:
  void plot(const PageChartPlot& plot);
  DrawingWireBuffer& out() { return writer_.buffer(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
