#pragma once

// The compiled forms of a UI definition: styles, node motions, actions, text
// runs, lookups, props and nodes. All are immutable once built; nodes, action
// lists and motion atoms are shared by reference count between parents,
// overlays and the kernel's loaded program.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/interpreter/src/compile/compiler/compile_context.h"
#include "core/interpreter/src/expression/expression.h"

namespace tavrin::interpreter::render {
struct PlanningContext;
struct ResolvedProp;
}  // namespace tavrin::interpreter::render

namespace tavrin::interpreter::compile {

using expression::ExpressionBox;

// ---- Style ----

struct GradientStop {
  ColorValue color;
  double location = 0;
};
struct Gradient {
  // 0 vertical, 1 horizontal, 2 diagonal.
  std::uint8_t axis = 0;
  std::vector<GradientStop> stops;
};
// A compiled expression evaluated later (to a colour, a number...).
struct BoundExpression {
  ExpressionBox expression;
};
// Cases 0-2 the colour cases, 3 a gradient, 4 an expression.
using ColorOrGradient = std::variant<Rgba, ColorPair, AdaptiveColor, Gradient, BoundExpression>;

struct FractionWidth {
  double fraction = 0;
  // The width never goes below this many points.
  double min = 0;
};
struct FillWidth {};

// Where a number of a style lands.
struct NumberSlot {
  std::uint8_t slot = 0;
};
struct WidthFraction {
  double min = 0;
};
struct MaxWidthFraction {};
using StyleTarget = std::variant<NumberSlot, WidthFraction, MaxWidthFraction>;

struct BoundStyleValue {
  StyleTarget target;
  ExpressionBox expression;
};

// The number slots in slot order; a slot's number is its index.
inline constexpr std::array<std::string_view, 24> kNumberSlotNames = {
    "padding",     "padding_horizontal", "padding_vertical", "padding_top", "padding_bottom",
    "padding_leading", "padding_trailing", "width",         "min_width",   "height",
    "corner_radius", "opacity",         "scale",            "font_size",   "tracking",
    "line_height", "hit_inset",         "blur",             "backdrop_blur", "translate_y",
    "translate_x", "rotation_deg",      "stroke_width",     "aspect_ratio"};

enum class NodeMark : std::uint8_t {
  Clip = 0,
  ShadowComposite = 1,
  ShadowScaled = 2,
  HitDisabled = 3,
  PressSurface = 4,
  HoldsPressSurface = 5,
  MonospacedDigits = 6,
  ScaleExempt = 7,
};

struct PressMotion {
  std::shared_ptr<const motion::MotionAtom> atom;
  ExpressionBox active;
};

struct CompiledStyle {
  struct Padding {
    std::optional<double> top, bottom, leading, trailing;
  };
  Padding padding;
  // Slots 8..23 (min_width .. aspect_ratio) by slot number; 0..7 stay empty.
  std::array<std::optional<double>, 24> numbers{};
  std::variant<std::monostate, double, FractionWidth> width;
  std::variant<std::monostate, double, FillWidth, FractionWidth> max_width;
  std::variant<std::monostate, double, FillWidth> max_height;
  // [tl, bl, br, tr]: four numbers, or four values each a number or an expression.
  std::variant<std::monostate, std::array<double, 4>, std::array<std::variant<double, ExpressionBox>, 4>>
      corner_radii;
  std::optional<ColorValue> color, stroke_color, material_tint;
  std::optional<ColorOrGradient> background;
  std::optional<std::variant<ColorValue, ExpressionBox>> glass_tint;
  std::optional<std::string> glass;
  ShadowLayers shadow, inner_shadow;
  std::optional<std::string> shape, material, hit_shape, fixed_size, text_align;
  std::optional<std::uint8_t> frame_align;
  // 0 inside (the default), 1 center.
  std::uint8_t stroke_align = 0;
  // A weight 100..900, or a named one: regular 0, medium 1, semibold 2, bold 3.
  std::variant<std::uint8_t, double> font_weight = std::uint8_t{0};
  // 0 not given, 1 true, 2 false.
  std::uint8_t text_scale = 0;
  std::optional<std::string> frame_anchor;
  // Bits 0 top, 1 bottom, 2 leading, 3 trailing.
  std::uint8_t edge_to_edge = 0;
  std::optional<PressMotion> press_motion;
  ExpressionBox hit_disabled;
  std::optional<std::pair<double, double>> scale_reference;
  // Bit n set: mark n (see `NodeMark`).
  std::uint8_t marks = 0;
  std::shared_ptr<const std::vector<BoundStyleValue>> bound;

  [[nodiscard]] bool has_mark(NodeMark mark) const noexcept {
    return (marks >> static_cast<unsigned>(mark)) & 1U;
  }
  void add_mark(NodeMark mark) noexcept { marks |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(mark)); }
};

// Writes a literal number into its target (padding slots expand to sides).
void apply(CompiledStyle& style, const StyleTarget& target, double number);

// ---- Node motion ----

struct MotionOverride {
  std::variant<std::monostate, double, ExpressionBox> value;
};
struct NodeMotionTransition {
  std::shared_ptr<const motion::MotionAtom> atom;
  ExpressionBox when;
};
enum class HapticMode : std::uint8_t { Declared = 0, Off = 1, OnChange = 2 };

struct NodeMotion {
  std::optional<motion::MotionCurve> curve;
  // The local that drives the phases of a phased atom (set by the node compiler).
  std::optional<std::string> phase_local;
  ExpressionBox animate_on;
  ExpressionBox transition_anchor;
  MotionOverride duration;
  MotionOverride delay;
  std::optional<NodeMotionTransition> exit_transition;
  std::optional<NodeMotionTransition> enter_transition;
  std::shared_ptr<const motion::MotionAtom> atom;
  std::shared_ptr<const motion::MotionAtom> transition_atom;
  HapticMode haptic = HapticMode::Declared;
  std::optional<std::uint8_t> transition;
};

// ---- Actions ----

struct CompiledAction;
using ActionList = std::shared_ptr<const std::vector<CompiledAction>>;

// A params object: a bool, or a compiled template.
struct ParamValue {
  std::variant<bool, ExpressionBox> value;
};
using ParamsMap = OrderedMap<ParamValue>;
// The payload of a system action: key → compiled expression.
using PayloadMap = OrderedMap<ExpressionBox>;

struct ActionParamValue {
  struct Template {
    ExpressionBox expression;
  };
  struct Expression {
    ExpressionBox expression;
  };
  struct Map {
    std::variant<ParamsMap, PayloadMap> map;
  };
  std::variant<Template, Expression, double, std::string, Map, ActionList> value;
};

struct CompiledAction {
  std::string name;
  OrderedMap<ActionParamValue> params;
  std::optional<std::string> busy_local;
  std::optional<std::string> error_local;
  ExpressionBox when;
  ActionList on_success;
  ActionList on_failure;
};

// ---- Text runs ----

struct TextRun {
  std::optional<double> font_size;
  std::optional<ColorValue> color;
  std::optional<std::string> suffix_asset;
  std::optional<std::string> suffix_label;
  ExpressionBox text;
  ActionList on_tap;
  // Bit 0 underline, bit 1 strikethrough.
  std::uint8_t decorations = 0;
  bool from_link = false;
  std::optional<std::uint8_t> font_weight;
};
struct RunCase {
  TextRun run;
  ExpressionBox when;
};
struct RunGroup {
  std::vector<RunCase> cases;
  ExpressionBox source;
  std::shared_ptr<const std::vector<std::string>> item_names;
};
using RunEntry = std::variant<TextRun, RunGroup>;

// ---- Lookups and data declarations ----

struct DataDeclarationBody {
  std::string kind;
  OrderedMap<ExpressionBox> args;
  // Whole seconds and nanoseconds.
  std::optional<std::pair<std::uint64_t, std::uint32_t>> debounce;
  bool refetch_manual = false;
};
struct LookupDeclaration {
  DataDeclarationBody body;
  ExpressionBox when;
};
using Lookups = OrderedMap<LookupDeclaration>;

// ---- Props ----

struct CompiledNode;
using NodeBox = std::shared_ptr<const CompiledNode>;

struct TextFormat {
  // 0 countdown, 1 elapsed, 2 ago, 3 ellipsis.
  std::uint8_t kind = 0;
  ExpressionBox anchor;
  ExpressionBox prefix;
  ExpressionBox suffix;
  // 0 duration, 1 clock, 2 units, 3 short.
  std::optional<std::uint8_t> style;
  std::optional<bool> bare_seconds;
};
struct MenuRow {
  ExpressionBox label;
  // 0 none, 1 asset, 2 system symbol.
  std::uint8_t icon_kind = 0;
  ExpressionBox icon;
  ExpressionBox checked;
  bool destructive = false;
  ExpressionBox visible;
  ActionList on_tap;
};
struct Segment {
  std::string value;
  ExpressionBox label;
};
struct Destination {
  std::optional<DataDeclarationBody> data;
  NodeBox tree;
  bool tree_form = false;
};
struct Landing {
  std::string route;
  ParamsMap params;
  ExpressionBox when;
};
struct WritePath {
  // A local's name, or a dotted source path.
  bool is_source = false;
  std::string path;
};
struct PressValue {
  // A press style name, or a motion atom of kind press.
  std::variant<std::string, std::shared_ptr<const motion::MotionAtom>> press;
};

struct CompiledProp {
  struct Text { std::string text; };
  struct LocalName { std::string name; };
  struct Template { ExpressionBox expression; };
  struct AssetName { ExpressionBox expression; };
  struct ExpressionNumber { std::variant<double, ExpressionBox> value; };
  struct ExpressionBool { std::variant<bool, ExpressionBox> value; };
  struct ColorOrExpression { std::variant<ColorValue, ExpressionBox> value; };
  struct DataRef { ExpressionBox expression; };
  struct MotionRef { std::optional<motion::MotionCurve> curve; };
  struct Runs { std::vector<RunEntry> entries; };
  struct MenuRows { std::vector<MenuRow> rows; };
  struct Segments { std::vector<Segment> segments; };
  struct Destinations { OrderedMap<Destination> destinations; };
  using Value = std::variant<double, std::vector<double>, std::pair<double, double>, bool, Text, LocalName,
                             ShadowLayers, Template, AssetName, ExpressionNumber, ExpressionBool, ColorValue,
                             ColorOrExpression, ColorOrGradient, DataRef, WritePath, MotionRef, PressValue, Runs,
                             TextFormat, MenuRows, Segments, NodeBox, Destinations, Landing, ParamsMap>;
  // The case numbers of `Value`, in order.
  enum class Case : std::uint8_t {
    Number, NumberArray, OffsetPair, Bool, Text, LocalName, ShadowName, Template, AssetName, ExpressionNumber,
    ExpressionBool, Color, ColorOrExpression, ColorOrGradient, DataRef, WritePath, MotionRef, Press, Runs,
    Format, MenuRows, Segments, Node, Destinations, Landing, ParamsMap,
  };
  Value value;

  [[nodiscard]] Case kind() const noexcept { return static_cast<Case>(value.index()); }
  // True when the prop is the literal bool `true`.
  [[nodiscard]] bool is_true() const noexcept;
  // The value the render tree carries for the prop at this render, or none
  // when the prop is left out of the planned node (render/tree/render_value.h).
  [[nodiscard]] static std::optional<render::ResolvedProp> resolve(std::string_view name, const CompiledProp& prop,
                                                                   render::PlanningContext& planning);
};

// ---- Nodes ----

struct RepeatFilter {
  ExpressionBox query;
  std::vector<std::string> fields;
};
struct CompiledRepeat {
  ExpressionBox source;
  // The item name, then "_index", "_first", "_last".
  std::shared_ptr<const std::vector<std::string>> item_names;
  std::optional<std::string> id_field;
  std::optional<RepeatFilter> filter;
  ExpressionBox where;
};

struct CompiledNode {
  std::string atom;
  OrderedMap<CompiledProp> props;
  OrderedSet scaled_props;
  CompiledStyle look;
  std::optional<NodeMotion> motion;
  std::vector<NodeBox> children;
  OrderedMap<ActionList> on;
  std::optional<CompiledRepeat> repeat;
  ExpressionBox visible;
  ExpressionBox identity;
  OrderedSet sources;
  // 2 the props or identity read screen data, 1 an ancestor decides the
  // node's existence from screen data, 0 neither.
  std::uint8_t data_dependency = 0;
  bool data_boundary = false;

  [[nodiscard]] const CompiledProp* prop(std::string_view name) const { return props.find(name); }
  [[nodiscard]] bool is_press_target() const noexcept;
};

// Where a screen overlay is drawn: region 0 window, 1 content panel; 2 a
// system sheet, 3 a system cover.
struct OverlayPlacement {
  std::uint8_t region = 0;
  bool hit_through = false;
};
struct Overlay {
  NodeBox root;
  OverlayPlacement placement;
};

}  // namespace tavrin::interpreter::compile
