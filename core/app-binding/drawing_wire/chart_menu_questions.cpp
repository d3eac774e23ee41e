#include "core/app-binding/drawing_wire/chart_menu_questions.h"

#include <utility>

#include "core/app-binding/drawing_wire/internal/wire_writing.h"

#include "core/base/panic.h"

namespace tavrin::drawing_wire {
namespace {

using wire::read_owned_text;

using cbor::Places;
using cbor::Reader;
namespace out_cbor = render::wire::cbor;
using Output = out_cbor::Output;

Result<FaceSize> read_face_size(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  FaceSize size;
  TAVRIN_TRY_ASSIGN(size.width, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(size.height, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return size;
}

Result<PageScatterPoint> read_scatter_point(Reader& reader) {
  TAVRIN_TRY_ASSIGN(const cbor::Container array, reader.enter_array());
  Places places(array.head_offset, array.count);
  PageScatterPoint point;
  TAVRIN_TRY_ASSIGN(point.label, places.read(reader, read_owned_text));
  TAVRIN_TRY_ASSIGN(point.x, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY_ASSIGN(point.y, places.read(reader, &Reader::read_f64));
  TAVRIN_TRY(places.skip_rest(reader));
  reader.leave();
  return point;
}

Result<ChatBubbleMenuPress> read_menu_press(Reader& reader) {
  using Press = ChatBubbleMenuPress;
  return cbor::read_union(reader, "a case of where a chat bubble's menu was asked", cbor::UnknownCaseAt::case_number,
                          [&](std::uint64_t number, Places& fields) -> Result<std::optional<Press>> {
                            if (number > 2) return std::optional<Press>();
                            Press press{static_cast<Press::Case>(number), 0};
                            if (press.where == Press::Case::at) {
                              TAVRIN_TRY_ASSIGN(press.y, fields.read(reader, &Reader::read_f64));
                            }
                            return std::optional<Press>(press);
                          });
}

// The plot and width that kinds 192 and 193 begin with.
template <class Question>
Result<void> read_plot_and_width(Question& question, Reader& reader, Places& places) {
  TAVRIN_TRY_ASSIGN(question.plot, places.read(reader, read_page_chart_plot));
  TAVRIN_TRY_ASSIGN(question.width, places.read(reader, &Reader::read_f64));
  return {};
}

void write_frame(const PlacementFrame& frame, Output& out) {
  out_cbor::write_array_head(out, 4);
  out_cbor::write_f64(out, frame.x);
  out_cbor::write_f64(out, frame.y);
  out_cbor::write_f64(out, frame.width);
  out_cbor::write_f64(out, frame.height);
}

void write_point(const ChartPoint& point, Output& out) {
  out_cbor::write_array_head(out, 2);
  out_cbor::write_f64(out, point.x);
  out_cbor::write_f64(out, point.y);
}

void write_points(const std::vector<ChartPoint>& points, Output& out) {
  out_cbor::write_array_head(out, points.size());
  for (const ChartPoint& point : points) write_point(point, out);
}

void write_ink(PageChartInk ink, Output& out) {
  TAVRIN_CHECK(static_cast<std::uint8_t>(ink) <= 6);
  out_cbor::write_uint(out, static_cast<std::uint8_t>(ink));
}

void write_mark(const PageChartMark& mark, Output& out) {
  std::visit(
      [&out](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ChartBar>) {
          out_cbor::write_array_head(out, 4);
          out_cbor::write_uint(out, 0);
          write_frame(m.frame, out);
          out_cbor::write_f64(out, m.corner_radius);
          out_cbor::write_f64(out, m.opacity);
        } else if constexpr (std::is_same_v<M, ChartLine>) {
          out_cbor::write_array_head(out, 3);
          out_cbor::write_uint(out, 1);
          write_points(m.points, out);
          out_cbor::write_f64(out, m.stroke_width);
        } else if constexpr (std::is_same_v<M, ChartDot>) {
          out_cbor::write_array_head(out, 5);
          out_cbor::write_uint(out, 2);
          write_point(m.centre, out);
          out_cbor::write_f64(out, m.diameter);
          write_ink(m.ink, out);
          out_cbor::write_f64(out, m.opacity);
        } else if constexpr (std::is_same_v<M, ChartArc>) {
          out_cbor::write_array_head(out, 7);
          out_cbor::write_uint(out, 3);
          write_point(m.centre, out);
          out_cbor::write_f64(out, m.radius);
          out_cbor::write_f64(out, m.thickness);
          out_cbor::write_f64(out, m.start_angle);
          out_cbor::write_f64(out, m.sweep);
          out_cbor::write_f64(out, m.opacity);
        } else if constexpr (std::is_same_v<M, ChartStrokes>) {
          out_cbor::write_array_head(out, 4);
          out_cbor::write_uint(out, 4);
          out_cbor::write_array_head(out, m.lists.size());
          for (const auto& list : m.lists) write_points(list, out);
          out_cbor::write_f64(out, m.stroke_width);
          write_ink(m.ink, out);
        } else {
          out_cbor::write_array_head(out, 4);
          out_cbor::write_uint(out, 5);
          out_cbor::write_uint(out, m.index);
          write_frame(m.frame, out);
          out_cbor::write_bool(out, m.vertical);
        }
      },
      mark);
}

}  // namespace

Result<PageChartPlot> read_page_chart_plot(Reader& reader) {
  return cbor::read_union(
      reader, "a case of a chart's plot", cbor::UnknownCaseAt::case_number,
      [&](std::uint64_t number, Places& fields) -> Result<std::optional<PageChartPlot>> {
        if (number > 3) return std::optional<PageChartPlot>();
        if (number == 3) {
          PageChartScatter scatter;
          TAVRIN_TRY_ASSIGN(scatter.points,
                            fields.read(reader, [](Reader& r) { return cbor::read_list(r, read_scatter_point); }));
          TAVRIN_TRY_ASSIGN(scatter.x_axis_label, fields.read_optional(reader, read_owned_text));
          TAVRIN_TRY_ASSIGN(scatter.y_axis_label, fields.read_optional(reader, read_owned_text));
          return std::optional<PageChartPlot>(std::move(scatter));
        }
        PageChartSeries series;
        series.shape = static_cast<std::uint8_t>(number);
        TAVRIN_TRY_ASSIGN(series.labels, fields.read(reader, &Reader::read_text_list));
        TAVRIN_TRY_ASSIGN(series.values, fields.read(reader, [](Reader& r) {
          return cbor::read_list(r, &Reader::read_f64);
        }));
        TAVRIN_TRY_ASSIGN(series.unit, fields.read_optional(reader, read_owned_text));
        return std::optional<PageChartPlot>(std::move(series));
      });
}

Result<std::optional<std::variant<AgentPageChartTexts, AgentPageChartFrames, ChatBubbleMenuFrames,
                                  ChatBubbleMenuPressed>>>
read_chart_menu_question(std::uint64_t kind, Reader& reader, Places& places) {
  using Question =
      std::variant<AgentPageChartTexts, AgentPageChartFrames, ChatBubbleMenuFrames, ChatBubbleMenuPressed>;
  switch (kind) {
    case 192: {
      AgentPageChartTexts question;
      TAVRIN_TRY(read_plot_and_width(question, reader, places));
      return std::optional<Question>(std::move(question));
    }
    case 193: {
      AgentPageChartFrames question;
      TAVRIN_TRY(read_plot_and_width(question, reader, places));
      TAVRIN_TRY_ASSIGN(question.face_sizes,
                        places.read(reader, [](Reader& r) { return cbor::read_list(r, read_face_size); }));
      return std::optional<Question>(std::move(question));
    }
    case 216: {
      ChatBubbleMenuFrames question;
      TAVRIN_TRY_ASSIGN(question.first_ground, read_placement_frame(reader, places));
      TAVRIN_TRY_ASSIGN(question.second_ground, read_placement_frame(reader, places));
      TAVRIN_TRY_ASSIGN(question.palette, places.read(reader, read_face_size));
      TAVRIN_TRY_ASSIGN(question.menu, places.read(reader, read_face_size));
      TAVRIN_TRY(places.take());
      TAVRIN_TRY_ASSIGN(question.edge, cbor::read_enum(reader, "an edge of a chat bubble's menu",
                                                       cbor::cases_below<ChatBubbleMenuEdge>(2)));
      return std::optional<Question>(question);
    }
    case 218: {
      ChatBubbleMenuPressed question;
      TAVRIN_TRY_ASSIGN(question.frames, places.read(reader, read_placement_frames));
      TAVRIN_TRY_ASSIGN(question.press, places.read(reader, read_menu_press));
      return std::optional<Question>(std::move(question));
    }
    default:
      return std::optional<Question>();
  }
}

void write_answer(const PageChartTextsAnswer& answer, Output& out) {
  out_cbor::write_array_head(out, answer.texts.size());
  for (const PageChartText& text : answer.texts) {
    auto record = out_cbor::RenderRecordWriter::begin(out);
    out_cbor::write_text(record.key(0), text.text);
    out_cbor::write_f64(record.key(1), text.size);
    TAVRIN_CHECK(static_cast<std::uint8_t>(text.weight) <= 1);
    out_cbor::write_uint(record.key(2), static_cast<std::uint8_t>(text.weight));
    write_ink(text.ink, record.key(3));
    record.optional_f64(4, text.wrap_width);
    record.finish();
  }
}

void write_answer(const PageChartFramesAnswer& answer, Output& out) {
  if (!answer.frames) {
    out_cbor::write_null(out);
    return;
  }
  auto record = out_cbor::RenderRecordWriter::begin(out);
  out_cbor::write_f64(record.key(0), answer.frames->width);
  out_cbor::write_f64(record.key(1), answer.frames->height);
  if (!answer.frames->marks.empty()) {
    Output& marks = record.key(2);
    out_cbor::write_array_head(marks, answer.frames->marks.size());
    for (const PageChartMark& mark : answer.frames->marks) write_mark(mark, marks);
  }
  record.finish();
}

void write_answer(const ChatBubbleMenuPlacesAnswer& answer, Output& out) {
  if (!answer.places) {
    out_cbor::write_null(out);
    return;
  }
  TAVRIN_CHECK(static_cast<std::uint8_t>(answer.places->palette_corner) <= 3);
  TAVRIN_CHECK(static_cast<std::uint8_t>(answer.places->menu_corner) <= 3);
  out_cbor::write_array_head(out, 4);
  write_frame(answer.places->palette, out);
  write_frame(answer.places->menu, out);
  out_cbor::write_uint(out, static_cast<std::uint8_t>(answer.places->palette_corner));
  out_cbor::write_uint(out, static_cast<std::uint8_t>(answer.places->menu_corner));
}

void write_answer(const ChatBubbleMenuPressedAnswer& answer, Output& out) {
  if (!answer.part) {
    out_cbor::write_null(out);
    return;
  }
  const bool face = answer.part->part == ChatBubbleMenuPressedPart::Case::face;
  TAVRIN_CHECK(static_cast<std::uint8_t>(answer.part->part) <= 2);
  out_cbor::write_array_head(out, face ? 2 : 1);
  out_cbor::write_uint(out, static_cast<std::uint8_t>(answer.part->part));
  if (face) out_cbor::write_uint(out, answer.part->index);
}

}  // namespace tavrin::drawing_wire
