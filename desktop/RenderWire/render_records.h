#pragma once

// The records that the render wire's decoders build: paints, motion, JSON,
// QR symbols, calendars, styles, transition plays, values, fixed looks, nodes,
// transactions and whole trees. Every record is immutable once built.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/RenderWire/render_tables.h"
#include "desktop/RenderWire/render_wire_reader.h"

namespace tavrin::desktop::render_wire {

// ---- ids

template <class Tag>
struct RenderId {
  std::uint64_t raw_value = 0;
  bool operator==(const RenderId&) const = default;
  auto operator<=>(const RenderId&) const = default;
  // e.g. "RenderNodeId { RawValue = 12 }"
  std::string to_string() const {
    return std::string(Tag::name) + " { RawValue = " + std::to_string(raw_value) + " }";
  }
};
struct RenderNodeIdTag { static constexpr const char* name = "RenderNodeId"; };
struct RenderActionIdTag { static constexpr const char* name = "RenderActionId"; };
struct RenderPictureIdTag { static constexpr const char* name = "RenderPictureId"; };
using RenderNodeId = RenderId<RenderNodeIdTag>;
using RenderActionId = RenderId<RenderActionIdTag>;
using RenderPictureId = RenderId<RenderPictureIdTag>;

struct RenderNodeIdHash {
  std::size_t operator()(const RenderNodeId& id) const {
    return static_cast<std::size_t>((id.raw_value & 0xFFFFFFFFu) ^ (id.raw_value >> 32));
  }
};

// ---- paints

struct RenderRgba {
  std::uint8_t r = 0, g = 0, b = 0;
  double alpha = 0;
  // A NaN alpha equals a NaN alpha.
  bool operator==(const RenderRgba& o) const {
    return r == o.r && g == o.g && b == o.b && (alpha == o.alpha || (alpha != alpha && o.alpha != o.alpha));
  }
};
enum class Appearance : std::uint8_t { Light, Dark };
struct ColorFixed {
  RenderRgba rgba;
  bool operator==(const ColorFixed&) const = default;
};
struct ColorAppearance {
  RenderRgba light, dark;
  bool operator==(const ColorAppearance&) const = default;
};
struct ColorAdaptive {
  double opacity = 0;
  bool operator==(const ColorAdaptive&) const = default;
};
using RenderColor = std::variant<ColorFixed, ColorAppearance, ColorAdaptive>;
// The colour for an appearance, alpha as a channel (clamped, rounded to even).
struct ResolvedColor {
  std::uint8_t r, g, b, a;
  bool operator==(const ResolvedColor&) const = default;
};
ResolvedColor resolve(const RenderColor& color, Appearance appearance);

struct RenderOffset {
  double x = 0, y = 0;
  bool operator==(const RenderOffset&) const = default;
};
struct RenderGradientStop {
  RenderColor color;
  double location = 0;
  bool operator==(const RenderGradientStop&) const = default;
};
struct RenderGradient {
  RenderOffset start, end;
  std::vector<RenderGradientStop> stops;
  bool operator==(const RenderGradient&) const = default;
};
struct FillColor {
  RenderColor color;
  bool operator==(const FillColor&) const = default;
};
struct FillGradient {
  RenderGradient gradient;
  bool operator==(const FillGradient&) const = default;
};
using RenderFill = std::variant<FillColor, FillGradient>;
struct RenderShadowLayer {
  RenderColor color;
  double radius = 0, x = 0, y = 0, spread = 0;
  bool operator==(const RenderShadowLayer&) const = default;
};
struct RenderCornerRadii {
  double top_leading = 0, bottom_leading = 0, bottom_trailing = 0, top_trailing = 0;
  bool operator==(const RenderCornerRadii&) const = default;
};

// ---- JSON

// Arrays and objects are held behind a pointer, since a value holds values.
struct JsonValue {
  struct Null {
    bool operator==(const Null&) const = default;
  };
  using Array = std::vector<JsonValue>;
  using Object = NameMap<JsonValue>;  // wire order; looked up by exact name
  std::variant<Null, bool, double, std::string, std::shared_ptr<const Array>, std::shared_ptr<const Object>> value;
  const Array* array() const;
  const Object* object() const;
  bool operator==(const JsonValue&) const;
};

// ---- motion

struct TimingCurve {
  double c1x = 0, c1y = 0, c2x = 0, c2y = 0, duration = 0;
  bool operator==(const TimingCurve&) const = default;
};
struct EaseCurve {
  MotionValuesEaseKind kind{};
  double duration = 0;
  bool operator==(const EaseCurve&) const = default;
};
struct SpringCurve {
  double response = 0, damping = 0, blend_duration = 0;
  bool operator==(const SpringCurve&) const = default;
};
struct InterpolatingSpringCurve {
  double mass = 0, stiffness = 0, damping = 0, initial_velocity = 0;
  bool operator==(const InterpolatingSpringCurve&) const = default;
};
using RenderCurveKind = std::variant<TimingCurve, EaseCurve, SpringCurve, InterpolatingSpringCurve>;
enum class RenderCurveRepeat : std::uint8_t { Once, Forever, ForeverAutoreversing };
struct RenderCurve {
  RenderCurveKind kind;
  std::optional<double> delay;
  RenderCurveRepeat repeat = RenderCurveRepeat::Once;
  bool operator==(const RenderCurve&) const = default;
};
struct PhaseDuration {
  double length = 0;
  std::optional<RenderCurve> curve;
  bool operator==(const PhaseDuration&) const = default;
};
struct PhaseHold {
  double length = 0;
  bool operator==(const PhaseHold&) const = default;
};
using RenderMotionPhase = std::variant<PhaseDuration, PhaseHold>;
struct RenderMotionAtom {
  MotionKind kind{};
  NameMap<RenderCurve> curves;
  NameMap<double> values;
  std::optional<std::string> name;
  std::optional<ReduceMotion> reduce_motion;
  std::vector<RenderMotionPhase> phases;
  bool operator==(const RenderMotionAtom&) const = default;
};
enum class RenderMotionHaptic : std::uint8_t { Plays, Suppressed, PlaysOnChange };
struct RenderMotion {
  RenderMotionAtom atom;
  std::optional<RenderCurve> curve;
  std::optional<double> duration, delay;
  std::optional<JsonValue> animate_on;
  std::optional<MotionTransition> transition;
  RenderMotionHaptic haptic = RenderMotionHaptic::Plays;
  RenderPerpetualPlayback playback = RenderPerpetualPlayback::Running;
  bool operator==(const RenderMotion&) const = default;
};
struct RenderPressVisual {
  RenderMotionAtom atom;
  std::optional<RenderColor> tint;
  std::optional<double> strength;
  bool operator==(const RenderPressVisual&) const = default;
};

// ---- QR symbols and calendars

struct RenderQrPaint {
  std::uint16_t bed = 0;
  std::optional<std::uint16_t> clear_center;
  bool operator==(const RenderQrPaint&) const = default;
};
struct RenderQrSymbol {
  std::uint16_t side = 0;
  std::vector<std::uint8_t> modules;  // row-major, most significant bit first, dark = 1
  RenderQrPaint on_light, on_dark;
  std::string name;
  bool dark(std::uint32_t row, std::uint32_t column) const;
  bool operator==(const RenderQrSymbol&) const = default;
};
struct RenderCalendarDay {
  std::string key;
  std::uint32_t day = 0;
  std::uint64_t count = 0;
  bool operator==(const RenderCalendarDay&) const = default;
};
using RenderCalendarWeek = std::array<std::optional<RenderCalendarDay>, 7>;
struct RenderCalendarMonth {
  std::string key, title;
  std::vector<RenderCalendarWeek> weeks;
  bool operator==(const RenderCalendarMonth&) const = default;
};
struct RenderBubblesCalendar {
  std::vector<RenderCalendarMonth> months;
  std::array<std::string, 7> weekdays;
  std::uint32_t aligned_month = 0;
  std::optional<std::string> marked_day_key, selected_day_key;
  RenderColor ink, second_ink, selected_ink, selected_fill, rule;
  std::optional<RenderPressVisual> press_visual;
  bool operator==(const RenderBubblesCalendar&) const = default;
};

// ---- styles

struct WidthPoints {
  double points = 0;
  bool operator==(const WidthPoints&) const = default;
};
struct WidthFraction {
  double fraction = 0, minimum = 0;
  bool operator==(const WidthFraction&) const = default;
};
using RenderWidth = std::variant<WidthPoints, WidthFraction>;
struct MaxWidthPoints {
  double points = 0;
  bool operator==(const MaxWidthPoints&) const = default;
};
struct MaxWidthFill {
  bool operator==(const MaxWidthFill&) const = default;
};
struct MaxWidthFraction {
  double fraction = 0;
  bool operator==(const MaxWidthFraction&) const = default;
};
using RenderMaxWidth = std::variant<MaxWidthPoints, MaxWidthFill, MaxWidthFraction>;
struct MaxHeightPoints {
  double points = 0;
  bool operator==(const MaxHeightPoints&) const = default;
};
struct MaxHeightFill {
  bool operator==(const MaxHeightFill&) const = default;
};
using RenderMaxHeight = std::variant<MaxHeightPoints, MaxHeightFill>;

// A set of edges: Top 1, Bottom 2, Leading 4, Trailing 8.
using RenderEdges = std::uint8_t;

struct RenderGlassBorder {
  RenderColor color;
  double width = 0;
  bool operator==(const RenderGlassBorder&) const = default;
};
struct RenderGlassMaterial {
  GlassMaterialKind kind{};
  std::optional<double> value;
  bool operator==(const RenderGlassMaterial&) const = default;
};
struct RenderGlassNative {
  TokenValuesGlassNativeStyle style{};
  std::uint8_t flags = 0;  // bits 1 and 2
  RenderGlassReaction reaction = RenderGlassReaction::Held;
  bool operator==(const RenderGlassNative&) const = default;
};
struct RenderGlassDropFill {
  RenderColor color;
  double first = 0, second = 0;
  bool operator==(const RenderGlassDropFill&) const = default;
};
struct RenderGlass {
  std::optional<RenderColor> tint;
  std::optional<RenderGlassBorder> border;
  std::vector<RenderShadowLayer> shadows;
  RenderGlassMaterial material;
  std::optional<RenderGlassNative> native;
  std::optional<RenderGlassDropFill> drop_fill;
  bool operator==(const RenderGlass&) const = default;
};
struct RenderPressMotion {
  bool active = false;
  RenderPressVisual visual;
  bool operator==(const RenderPressMotion&) const = default;
};

enum RenderStyleFlags : std::uint8_t { Clip = 1, ShadowComposite = 2, HitDisabledFlag = 4, MonospacedDigits = 8 };

// A set of style members: bit n for member n.
using RenderStyleMemberSet = std::uint64_t;
inline RenderStyleMemberSet only(RenderStyleMember member) {
  return RenderStyleMemberSet{1} << static_cast<unsigned>(member);
}

struct RenderStyle {
  std::optional<double> padding_top, padding_bottom, padding_leading, padding_trailing;
  std::optional<RenderWidth> width;
  std::optional<double> min_width, height;
  std::optional<RenderMaxWidth> max_width;
  std::optional<RenderMaxHeight> max_height;
  std::optional<RenderAlignment> frame_align;
  std::optional<std::string> fixed_size;
  std::optional<double> aspect_ratio;
  std::optional<RenderColor> background;
  std::optional<RenderGradient> background_gradient;
  std::optional<RenderColor> material_tint;
  std::optional<std::string> material;
  std::optional<double> backdrop_blur;
  std::optional<RenderGlass> glass;
  std::optional<double> corner_radius;
  std::optional<RenderCornerRadii> corner_radii;
  std::optional<std::string> shape_kind;
  std::optional<RenderColor> stroke_color;
  std::optional<double> stroke_width;
  std::optional<StrokeAlign> stroke_align;
  std::vector<RenderShadowLayer> shadow, inner_shadow;
  std::optional<std::string> hit_shape_kind;
  std::optional<double> hit_inset;
  std::optional<RenderPressMotion> press_motion;
  std::optional<RenderColor> press_tint;
  std::optional<double> opacity, scale, rotation_deg, blur, translate_x, translate_y;
  RenderEdges edge_to_edge = 0;
  std::optional<RenderColor> color;
  std::optional<double> font_size, font_variable_weight, tracking, line_height;
  std::optional<std::string> text_align, frame_anchor;
  std::optional<double> text_scale;
  FontWeight font_weight = FontWeight::Regular;
  std::uint8_t flags = 0;

  RenderStyleMemberSet carried() const;
  bool operator==(const RenderStyle&) const = default;
};

// ---- transition plays

struct RenderTransitionShape {
  double scale = 0;
  RenderAlignment anchor{};
  double blur = 0, offset = 0;
  std::optional<RenderEdge> edge;
  bool fades = false;
  double edge_distance = 1.0;
  bool operator==(const RenderTransitionShape&) const = default;
};
struct RenderTransitionPlay {
  RenderTransitionShape shape;
  RenderCurve curve;
  bool operator==(const RenderTransitionPlay&) const = default;
};
struct RenderStackPlay {
  RenderTransitionPlay first, second;
  bool operator==(const RenderStackPlay&) const = default;
};

// ---- fixed looks

struct RenderCycle {
  double period = 0;
  RenderPerpetualPlayback playback{};
  bool operator==(const RenderCycle&) const = default;
};
struct RenderSkeletonBand {
  RenderColor color;
  double width = 0;
  RenderCycle cycle;
  bool operator==(const RenderSkeletonBand&) const = default;
};
struct RenderSkeleton {
  RenderColor fill;
  double corner_radius = 0;
  RenderSkeletonBand band;
  bool operator==(const RenderSkeleton&) const = default;
};
struct RenderChatRoomStyle;  // render_fixed_looks.h
struct FixedShapeSweep {
  RenderCycle cycle;
};
struct FixedNumericTransition {
  RenderCurve curve;
};
struct FixedFormatEllipsis {
  RenderCycle cycle;
};
struct FixedSkeleton {
  RenderSkeleton skeleton;
};
struct FixedProgressSpinnerTurn {
  RenderPerpetualPlayback playback{};
};
struct FixedChatRoomStyle {
  std::shared_ptr<const RenderChatRoomStyle> style;
};
struct FixedBubblesCalendar {
  std::shared_ptr<const RenderBubblesCalendar> calendar;
};
using RenderFixedUse = std::variant<FixedShapeSweep, FixedNumericTransition, FixedFormatEllipsis, FixedSkeleton,
                                    FixedProgressSpinnerTurn, FixedChatRoomStyle, FixedBubblesCalendar>;

// ---- nodes

struct RenderNode;
struct RenderGate {
  RenderNodeId id;
  RenderGateLayout layout{};
  std::shared_ptr<const RenderNode> node;  // none for an empty gate
};
using RenderChild = std::variant<std::shared_ptr<const RenderNode>, RenderGate>;
RenderNodeId id_of(const RenderChild& child);

// ---- values

struct RenderTextRun {
  std::string text;
  std::optional<RenderColor> colour;
  std::optional<double> font_size;
  std::optional<FontWeight> font_weight;
  std::uint8_t decorations = 0;  // underline 1, strikethrough 2
  std::optional<RenderActionId> action;
  std::optional<std::string> key8_text, key9_text;
  bool tappable = false;
  RenderTextRunFace face = RenderTextRunFace::Plain;
};
struct RenderSegment {
  std::string first, second;
};
enum class RenderMenuRowCheck : std::uint8_t { NotCheckable, Unchecked, Checked };
struct RenderMenuRow {
  std::string label;
  std::optional<std::string> key1_text, key2_text;
  RenderMenuRowCheck check = RenderMenuRowCheck::NotCheckable;
  bool key4_flag = false;
  std::optional<std::uint64_t> key5_number;
};
struct RenderDestinationEntry {
  std::string name;
  std::shared_ptr<const RenderNode> node;
};
struct StepNone {};
struct StepPush {
  RenderStackPlay play;
};
struct StepPop {
  RenderStackPlay play;
};
using RenderDestinationStep = std::variant<StepNone, StepPush, StepPop>;
struct RenderDestinations {
  RenderDestinationStep step;
  std::vector<RenderDestinationEntry> entries;
};
struct RenderFormat {
  TextFormatKind kind{};
  std::optional<double> key1_number;
  std::optional<std::string> key2_text, key3_text;
  bool key4_flag = false;
  std::optional<TextFormatStyle> style;
};
struct PressButtonStyle {
  std::string name;
};
using RenderPress = std::variant<PressButtonStyle, RenderPressVisual>;
struct ImageAbsent {};
struct ImagePending {};
struct ImageArrived {
  RenderPictureId picture;
};
struct ImageFailed {};
using RenderImage = std::variant<ImageAbsent, ImagePending, ImageArrived, ImageFailed>;
struct RenderTextInputDisplay {
  std::string text;
  std::vector<std::uint32_t> indexes;
};

namespace value {
struct Bool { bool value; };
struct Number { double value; };
struct NumberArray { std::vector<double> value; };
struct String { std::string value; };
struct Color { RenderColor value; };
struct Fill { RenderFill value; };
struct Offset { RenderOffset value; };
struct Node { RenderChild value; };
struct Json { JsonValue value; };
struct Shadow { std::vector<RenderShadowLayer> value; };
struct Runs { std::vector<RenderTextRun> value; };
struct Segments { std::vector<RenderSegment> value; };
struct MenuRows { std::vector<RenderMenuRow> value; };
struct Destinations { RenderDestinations value; };
struct Format { RenderFormat value; };
struct Press { RenderPress value; };
struct MotionRef { RenderCurve value; };
struct ParamsMap { NameMap<JsonValue> value; };
struct TextInputDisplay { RenderTextInputDisplay value; };
struct Image { RenderImage value; };
struct QrSymbol { RenderQrSymbol value; };
}  // namespace value

using RenderValue = std::variant<value::Bool, value::Number, value::NumberArray, value::String, value::Color,
                                 value::Fill, value::Offset, value::Node, value::Json, value::Shadow, value::Runs,
                                 value::Segments, value::MenuRows, value::Destinations, value::Format,
                                 value::Press, value::MotionRef, value::ParamsMap, value::TextInputDisplay,
                                 value::Image, value::QrSymbol>;

// ---- the node and its parts

struct RenderAccessibilityElement {
  RenderElementForm form{};
  RenderElementSeat seat{};
  std::optional<std::string> name;
  bool operator==(const RenderAccessibilityElement&) const = default;
};
struct LoadingUnmarked {
  bool operator==(const LoadingUnmarked&) const = default;
};
struct LoadingInert {
  bool boundary = false;
  bool operator==(const LoadingInert&) const = default;
};
struct LoadingBoned {
  bool boundary = false;
  bool operator==(const LoadingBoned&) const = default;
};
using RenderLoading = std::variant<LoadingUnmarked, LoadingInert, LoadingBoned>;
struct GestureSlider {
  double value = 0;
  bool operator==(const GestureSlider&) const = default;
};
struct GestureReorderStack {
  RenderNodeId lifted;
  double offset = 0, lift_scale = 0;
  bool operator==(const GestureReorderStack&) const = default;
};
struct GestureCarousel {
  std::uint32_t index = 0;
  bool operator==(const GestureCarousel&) const = default;
};
struct GestureSwipeActions {
  double value = 0;
  bool operator==(const GestureSwipeActions&) const = default;
};
struct GestureDragDismiss {
  double value = 0;
  bool operator==(const GestureDragDismiss&) const = default;
};
using RenderGesture =
    std::variant<GestureSlider, GestureReorderStack, GestureCarousel, GestureSwipeActions, GestureDragDismiss>;
struct RenderEntrance {
  std::optional<RenderTransitionPlay> play;
  std::vector<RenderTransitionPlay> mount_plays;
};

struct RenderNode {
  RenderNodeId id;
  std::string atom;
  NameMap<RenderValue> props;
  std::shared_ptr<const RenderStyle> style;  // never null; the shared empty style when none came
  std::vector<std::string> names;
  std::optional<RenderMotion> motion;
  std::optional<RenderGesture> gesture;
  RenderLoading loading;
  std::vector<RenderFixedUse> fixed_uses;
  RenderEntrance entrance;
  std::vector<RenderChild> children;
  RenderStyleMemberSet style_members = 0;
  bool opens_scopes = false;
  bool node_mark = false;
  std::optional<RenderAccessibilityElement> element;
};

const std::shared_ptr<const RenderStyle>& empty_style();

// ---- transactions and whole trees

struct ParentRegion {
  bool operator==(const ParentRegion&) const = default;
};
struct ParentOverlay {
  bool operator==(const ParentOverlay&) const = default;
};
struct ParentNode {
  RenderNodeId id;
  bool operator==(const ParentNode&) const = default;
};
using RenderParent = std::variant<ParentRegion, ParentOverlay, ParentNode>;
std::string to_string(const RenderParent& parent);

template <class T>
struct Changed {
  std::optional<T> value;  // none: cleared
};

struct ScrollToNode {
  RenderNodeId node;
  RenderScrollAlign align{};
  double margin = 0;
};
struct ScrollToTop {
  RenderNodeId node;
};
using RenderScroll = std::variant<ScrollToNode, ScrollToTop>;

struct RenderAnimationScope {
  RenderNodeId node;
  std::optional<RenderCurve> curve;
};
struct AnimationScoped {
  std::vector<RenderAnimationScope> scopes;
};
struct AnimationDisabled {};
using RenderTransactionAnimation = std::variant<AnimationScoped, AnimationDisabled>;

struct ChangeUpdate {
  RenderNodeId node;
  NameMap<Changed<RenderValue>> props;
  std::shared_ptr<const RenderStyle> style;  // none: unchanged
  std::optional<Changed<RenderMotion>> motion;
  std::optional<Changed<RenderGesture>> gesture;
  std::optional<RenderLoading> loading;
  std::optional<std::vector<RenderFixedUse>> fixed_uses;
  std::optional<Changed<RenderAccessibilityElement>> element;
};
struct ChangeMove {
  RenderNodeId node;
  RenderParent parent;
  std::uint32_t index = 0;
};
struct ChangeRemove {
  RenderNodeId node;
  std::optional<RenderTransitionPlay> exit;
};
struct ChangeInsert {
  RenderParent parent;
  std::uint32_t index = 0;
  RenderChild child;
};
using RenderChange = std::variant<ChangeUpdate, ChangeMove, ChangeRemove, ChangeInsert>;

struct RenderTransaction {
  std::vector<RenderChange> changes;
  std::optional<RenderScroll> scroll;
  RenderTransactionAnimation animation = AnimationScoped{};
  std::optional<ContentVisibility> content_visibility;
};

struct RenderWholeTree {
  std::vector<RenderChild> region_roots, overlay_roots;
  RenderWholeTreeAnimation animation = RenderWholeTreeAnimation::Carried;
  ContentVisibility content_visibility{};
  std::optional<RenderScroll> scroll;
};

struct WindowChange;  // window_change.h

namespace message {
struct Transaction { RenderTransaction value; };
struct WindowChange { std::shared_ptr<const render_wire::WindowChange> value; };
struct WholeTree { RenderWholeTree value; };
}  // namespace message
using RenderWireMessage = std::variant<message::Transaction, message::WindowChange, message::WholeTree>;

}  // namespace tavrin::desktop::render_wire
