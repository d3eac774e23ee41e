#pragma once

// The agent-page chart and chat bubble menu questions (kinds 192, 193, 216
// and 218) and the records of their answers. The questions are pure: their
// answers are computed from their places alone. The computations belong to
// the chart and menu layouts; this file fixes what travels.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/shared_records.h"
#include "core/base/cbor_reader.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

struct FaceSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const FaceSize&, const FaceSize&) = default;
};

// A bar (case 0), line (1) or pie (2) chart: labels, values and an optional
// unit.
struct PageChartSeries {
  std::uint8_t shape = 0;
  std::vector<std::string> labels;
  std::vector<double> values;
  std::optional<std::string> unit;
  friend bool operator==(const PageChartSeries&, const PageChartSeries&) = default;
};
struct PageScatterPoint {
  std::string label;
  double x = 0;
  double y = 0;
  friend bool operator==(const PageScatterPoint&, const PageScatterPoint&) = default;
};
struct PageChartScatter {  // case 3
  std::vector<PageScatterPoint> points;
  std::optional<std::string> x_axis_label;
  std::optional<std::string> y_axis_label;
  friend bool operator==(const PageChartScatter&, const PageChartScatter&) = default;
};
using PageChartPlot = std::variant<PageChartSeries, PageChartScatter>;

struct AgentPageChartTexts {  // 192
  PageChartPlot plot;
  double width = 0;
  friend bool operator==(const AgentPageChartTexts&, const AgentPageChartTexts&) = default;
};
struct AgentPageChartFrames {  // 193
  PageChartPlot plot;
  double width = 0;
  // The size the desktop laid out each text of the kind 192 answer at.
  std::vector<FaceSize> face_sizes;
  friend bool operator==(const AgentPageChartFrames&, const AgentPageChartFrames&) = default;
};

enum class ChatBubbleMenuEdge : std::uint8_t { first = 0, second = 1 };

// Where a bubble's menu was asked: on the message, on the card, or at a y.
struct ChatBubbleMenuPress {
  enum class Case : std::uint8_t { message = 0, card = 1, at = 2 };
  Case where = Case::message;
  double y = 0;  // `at` only
  friend bool operator==(const ChatBubbleMenuPress&, const ChatBubbleMenuPress&) = default;
};

struct ChatBubbleMenuFrames {  // 216
  PlacementFrame first_ground;
  PlacementFrame second_ground;
  FaceSize palette;
  FaceSize menu;
  ChatBubbleMenuEdge edge = ChatBubbleMenuEdge::first;
  friend bool operator==(const ChatBubbleMenuFrames&, const ChatBubbleMenuFrames&) = default;
};
struct ChatBubbleMenuPressed {  // 218
  std::vector<PlacementFrame> frames;
  ChatBubbleMenuPress press;
  friend bool operator==(const ChatBubbleMenuPressed&, const ChatBubbleMenuPressed&) = default;
};

// Reads the places of kind 192, 193, 216 or 218; none for another kind.
[[nodiscard]] Result<std::optional<std::variant<AgentPageChartTexts, AgentPageChartFrames, ChatBubbleMenuFrames,
                                                ChatBubbleMenuPressed>>>
read_chart_menu_question(std::uint64_t kind, cbor::Reader& reader, cbor::Places& places);

[[nodiscard]] Result<PageChartPlot> read_page_chart_plot(cbor::Reader& reader);

// --- Answers ---

enum class PageChartInk : std::uint8_t {
  ink = 0,
  ink_soft = 1,
  muted = 2,
  muted_body = 3,
  axis = 4,
  axis_name = 5,
  text_primary = 6,
};
enum class PageChartWeight : std::uint8_t { regular = 0, medium = 1 };

// One text of a chart; `wrap_width` only when the text wraps.
struct PageChartText {
  std::string text;
  double size = 0;
  PageChartWeight weight = PageChartWeight::regular;
  PageChartInk ink = PageChartInk::ink;
  std::optional<double> wrap_width;
  friend bool operator==(const PageChartText&, const PageChartText&) = default;
};

struct ChartPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};
struct ChartBar {  // 0, drawn in `ink`
  PlacementFrame frame;
  double corner_radius = 0;
  double opacity = 1;
  friend bool operator==(const ChartBar&, const ChartBar&) = default;
};
struct ChartLine {  // 1, drawn in `ink`
  std::vector<ChartPoint> points;
  double stroke_width = 0;
  friend bool operator==(const ChartLine&, const ChartLine&) = default;
};
struct ChartDot {  // 2
  ChartPoint centre;
  double diameter = 0;
  PageChartInk ink = PageChartInk::ink;
  double opacity = 1;
  friend bool operator==(const ChartDot&, const ChartDot&) = default;
};
struct ChartArc {  // 3, angles in degrees, drawn in `ink`
  ChartPoint centre;
  double radius = 0;
  double thickness = 0;
  double start_angle = 0;
  double sweep = 0;
  double opacity = 1;
  friend bool operator==(const ChartArc&, const ChartArc&) = default;
};
struct ChartStrokes {  // 4, one polyline per list
  std::vector<std::vector<ChartPoint>> lists;
  double stroke_width = 0;
  PageChartInk ink = PageChartInk::ink;
  friend bool operator==(const ChartStrokes&, const ChartStrokes&) = default;
};
struct ChartTextMark {  // 5, the text at `index` of the kind 192 answer
  std::uint32_t index = 0;
  PlacementFrame frame;
  bool vertical = false;
  friend bool operator==(const ChartTextMark&, const ChartTextMark&) = default;
};
using PageChartMark = std::variant<ChartBar, ChartLine, ChartDot, ChartArc, ChartStrokes, ChartTextMark>;

struct PageChartFrames {
  double width = 0;
  double height = 0;
  std::vector<PageChartMark> marks;
  friend bool operator==(const PageChartFrames&, const PageChartFrames&) = default;
};

enum class ChatBubbleMenuCorner : std::uint8_t { top_left = 0, top_right = 1, bottom_left = 2, bottom_right = 3 };
struct ChatBubbleMenuPlaces {
  PlacementFrame palette;
  PlacementFrame menu;
  ChatBubbleMenuCorner palette_corner = ChatBubbleMenuCorner::top_left;
  ChatBubbleMenuCorner menu_corner = ChatBubbleMenuCorner::top_left;
  friend bool operator==(const ChatBubbleMenuPlaces&, const ChatBubbleMenuPlaces&) = default;
};
// [0] message, [1] card, [2, index] a face of the palette.
struct ChatBubbleMenuPressedPart {
  enum class Case : std::uint8_t { message = 0, card = 1, face = 2 };
  Case part = Case::message;
  std::uint32_t index = 0;  // `face` only
  friend bool operator==(const ChatBubbleMenuPressedPart&, const ChatBubbleMenuPressedPart&) = default;
};

struct PageChartTextsAnswer {  // 192
  std::vector<PageChartText> texts;
  friend bool operator==(const PageChartTextsAnswer&, const PageChartTextsAnswer&) = default;
};
struct PageChartFramesAnswer {  // 193
  std::optional<PageChartFrames> frames;
  friend bool operator==(const PageChartFramesAnswer&, const PageChartFramesAnswer&) = default;
};
struct ChatBubbleMenuPlacesAnswer {  // 216
  std::optional<ChatBubbleMenuPlaces> places;
  friend bool operator==(const ChatBubbleMenuPlacesAnswer&, const ChatBubbleMenuPlacesAnswer&) = default;
};
struct ChatBubbleMenuPressedAnswer {  // 218
  std::optional<ChatBubbleMenuPressedPart> part;
  friend bool operator==(const ChatBubbleMenuPressedAnswer&, const ChatBubbleMenuPressedAnswer&) = default;
};

void write_answer(const PageChartTextsAnswer& answer, render::wire::cbor::Output& out);
void write_answer(const PageChartFramesAnswer& answer, render::wire::cbor::Output& out);
void write_answer(const ChatBubbleMenuPlacesAnswer& answer, render::wire::cbor::Output& out);
void write_answer(const ChatBubbleMenuPressedAnswer& answer, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
