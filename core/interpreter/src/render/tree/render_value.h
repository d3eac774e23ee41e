#pragma once

// The value of one prop of a planned node, as the render wire carries it,
// and what a planning pass hands the prop resolver: the scope its
// expressions read and the pass's render id book.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/compile/compiler/compiled_node.h"
#include "core/interpreter/src/expression/evaluate.h"
#include "core/interpreter/src/render/tree/render_ids.h"

namespace tavrin::interpreter::render {

using compile::ColorValue;

// One run of a text after its template is evaluated.
struct RenderTextRun {
  std::string text;
  std::optional<ColorValue> color;
  std::optional<double> font_size;
  // 0 regular, 1 medium, 2 semibold, 3 bold.
  std::optional<std::uint8_t> font_weight;
  bool underline = false;
  bool strikethrough = false;
  // The render id a tap on the run reports.
  std::optional<std::uint64_t> action_id;
  std::optional<std::string> suffix_asset;
  std::optional<std::string> suffix_label;
  // The run came from a link.
  bool flag = false;
};

struct RenderMenuRow {
  std::string label;
  std::optional<std::string> icon_asset;
  std::optional<std::string> system_icon;
  // Absent when the row cannot be checked.
  std::optional<bool> checked;
  bool destructive = false;
  std::optional<std::uint64_t> action_id;
};

struct RenderSegment {
  std::string value;
  std::string label;
};

struct RenderFormat {
  // 0 countdown, 1 elapsed, 2 ago, 3 ellipsis.
  std::uint8_t kind = 0;
  std::optional<std::uint8_t> style;
  std::optional<bool> bare_seconds;
  std::optional<double> anchor;
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;
};

using RenderFill = std::variant<ColorValue, compile::Gradient>;

// A named press style.
struct RenderPress {
  std::string style;
};

using RenderParams = std::vector<std::pair<std::string, json::JsonValue>>;

// The kinds of values that prop resolution gives. The render wire numbers
// its kinds itself (see `wire_kind`); 7 and 14 are not used, and the kinds
// the planner builds on its own (destinations, text input display, nodes,
// images, QR symbols) are not values of a compiled prop.
struct RenderValue {
  using Value = std::variant<bool, double, std::vector<double>, std::string, ColorValue, RenderFill,
                             std::pair<double, double>, json::JsonValue, compile::ShadowLayers,
                             std::vector<RenderTextRun>, std::vector<RenderSegment>, std::vector<RenderMenuRow>,
                             RenderFormat, RenderPress, motion::MotionCurve, RenderParams>;
  Value value;

  // The render wire's kind number: 0 bool, 1 number, 2 number list, 3 text,
  // 4 colour, 5 fill, 6 offset pair, 8 JSON, 9 shadow layers, 10 text runs,
  // 11 segments, 12 menu rows, 15 format, 16 press, 17 motion curve, 18
  // params map.
  [[nodiscard]] std::uint8_t wire_kind() const noexcept {
    static constexpr std::uint8_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 15, 16, 17, 18};
    return kinds[value.index()];
  }
};

// A resolved prop: its name and its value.
struct ResolvedProp {
  std::string name;
  RenderValue value;
};

// What one planning pass resolves props against, on the kernel's thread.
struct PlanningContext {
  const expression::EvaluationScope& scope;
  RenderIds& ids;
};

}  // namespace tavrin::interpreter::render

namespace tavrin::interpreter::text_runs {

// The runs of a text prop for one render: run groups expanded over their
// source's items (each item seen under the group's names), templates
// evaluated; a run with tap actions gets a render id keyed by the prop and
// the run's position among the resolved runs.
[[nodiscard]] std::vector<render::RenderTextRun> resolve(std::string_view prop,
                                                         const std::vector<compile::RunEntry>& entries,
                                                         render::PlanningContext& planning);

}  // namespace tavrin::interpreter::text_runs
