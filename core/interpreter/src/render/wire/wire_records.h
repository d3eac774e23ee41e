#pragma once

// What the render-wire writer writes: the emitted node of a screen
// instance's render tree with its style, motion and values, node updates,
// changes, whole trees and transactions. The render step fills these from
// the planned tree; the writer (`render_wire.h`) turns them into the bytes
// the desktop mirrors. Everything here is a plain value; nodes are shared
// immutable subtrees.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/interpreter/src/render/tree/render_value.h"

namespace tavrin::interpreter::render::wire {

using compile::ColorValue;
using compile::ShadowLayer;
using motion::MotionCurve;

struct Point {
  double x = 0, y = 0;
};

// A gradient between two unit points of the painted box.
struct WireGradient {
  Point start;
  Point end;
  std::vector<compile::GradientStop> stops;
};

// The points of a definition gradient's axis: vertical runs top to bottom,
// horizontal leading to trailing, diagonal top leading to bottom trailing.
[[nodiscard]] WireGradient gradient_of(const compile::Gradient& gradient);

// Top leading, bottom leading, bottom trailing, top trailing.
using CornerRadii = std::array<double, 4>;

// How a node grows, shrinks, blurs, lifts or slides in or out.
struct TransitionShape {
  double from_scale = 1;
  // An alignment, 0..8 (4 the centre).
  std::uint8_t anchor = 4;
  double blur = 0;
  double lift = 0;
  // 0 top, 1 bottom, 2 leading, 3 trailing; only when the node moves.
  std::optional<std::uint8_t> edge;
  bool fades = false;
  double distance = 1;
};

struct TransitionPlay {
  TransitionShape shape;
  MotionCurve curve;
};

// The arriving screen's play, then the leaving one's.
using StackPlay = std::array<TransitionPlay, 2>;

// One phase of a motion atom: a move to a value along a curve (none: at
// once), or a single float.
struct MotionPhase {
  bool single = false;
  double value = 0;
  std::optional<MotionCurve> curve;
};

struct MotionAtomRecord {
  // The motion kind, 0..26.
  std::uint8_t kind = 0;
  std::vector<std::pair<std::string, MotionCurve>> curves;
  std::vector<std::pair<std::string, double>> scalars;
  std::optional<std::string> name;
  // 0 disable, 1 freeze.
  std::optional<std::uint8_t> reduce_motion;
  std::vector<MotionPhase> phases;
};

// A motion atom of the definitions as the wire carries it, under its name.
// An atom without a kind has none to carry.
[[nodiscard]] std::optional<MotionAtomRecord> motion_atom_record(const motion::MotionAtom& atom,
                                                                 std::optional<std::string> name);

struct WireMotion {
  MotionAtomRecord atom;
  std::optional<MotionCurve> curve;
  std::optional<double> duration;
  std::optional<double> delay;
  std::optional<json::JsonValue> animate_on;
  // 0 fade, 1 move_bottom, 2 move_bottom_fade, 3 move_leading_fade,
  // 4 move_top_fade, 5 move_trailing_fade.
  std::optional<std::uint8_t> transition;
  // Absent: the atom's own haptic; true on each change; false none.
  std::optional<bool> haptic;
  // 0, 1 or 2.
  std::uint8_t play_level = 0;
};

struct PressVisual {
  MotionAtomRecord atom;
  std::optional<ColorValue> color;
  std::optional<double> amount;
};

struct PressMotion {
  bool active = false;
  PressVisual visual;
};

// ---- Fixed looks: the sweep of a shape, a numeric transition, the ellipsis
// cycle of a format, a loading skeleton, the turn of a progress spinner, the
// chat room style and the bubbles calendar, resolved by the core from its
// design tokens and motions and drawn by the desktop as they come.

// How a perpetual animation plays.
enum class Playback : std::uint8_t { Running = 0, Stopped = 1, CanonicalFrame = 2 };

// A perpetual animation: its period in seconds and how it plays.
struct Cycle {
  double period = 0;
  Playback playback = Playback::Running;
};

struct SkeletonBand {
  ColorValue color;
  double width = 0;
  Cycle cycle;
};
struct Skeleton {
  ColorValue fill;
  double corner_radius = 0;
  SkeletonBand band;
};

struct CalendarDay {
  // The day's date key, YYYY-MM-DD.
  std::string key;
  std::uint32_t day = 0;
  std::uint64_t count = 0;
};
// Sunday first; an empty slot lies outside the month.
using CalendarWeek = std::array<std::optional<CalendarDay>, 7>;
struct CalendarMonth {
  // YYYY-MM.
  std::string key;
  std::string title;
  std::vector<CalendarWeek> weeks;
};
struct BubblesCalendar {
  // At least one month.
  std::vector<CalendarMonth> months;
  std::array<std::string, 7> weekdays;
  // An index into `months`.
  std::uint32_t shown_month = 0;
  std::optional<std::string> today_key;
  std::optional<std::string> selected_key;
  // Primary text, secondary text, text on the selection, the selection's
  // fill, the rule.
  std::array<ColorValue, 5> colors;
  std::optional<PressVisual> press;
};

// A press on one of the chat's controls: the press visual and the control's
// fill.
struct HostControlPress {
  PressVisual visual;
  std::optional<ColorValue> fill;
};

struct TypingBounce {
  Cycle cycle;
  double phase_step = 0;
  double amplitude = 0;
};

struct FileMark {
  double width = 0, height = 0;
  double label_size = 0;
  // 0 regular, 1 medium, 2 semibold, 3 bold.
  std::uint8_t label_weight = 0;
  double label_tracking = 0, label_width = 0, label_drop = 0, label_shrink = 0;
  // One per file family: plain, pdf, document, spreadsheet, presentation,
  // archive, audio, video, code, design.
  std::array<ColorValue, 10> fills;
};

struct DictationWave {
  double bar_width = 0, bar_gap = 0, lowest_bar = 0, highest_bar = 0, bar_corner = 0;
};
struct DictationMorph {
  MotionCurve curve;
  double disc_from_scale = 0, leading_turn = 0, microphone_to_scale = 0, stop_from_scale = 0;
};
struct DictationArc {
  double diameter = 0, trim = 0, line_width = 0;
  Cycle cycle;
  // 0 butt, 1 round.
  std::uint8_t line_end = 1;
  double start_angle = 0;
};
// Corner inset, width share, glyph size, text size, spacing, horizontal
// padding, vertical padding, fill opacity.
using PhotoQrChip = std::array<double, 8>;

struct CurveAndNumber {
  MotionCurve curve;
  double number = 0;
};
struct LabelFade {
  MotionCurve main, swap;
  double swap_offset = 0, swap_blur_radius = 0;
};
struct TwoCurves {
  MotionCurve first, second;
};
struct ContextPop {
  MotionCurve enter, exit;
  double from_scale = 0;
};
struct PaletteWave {
  MotionCurve main;
  double from_scale = 0, step = 0;
};
struct CardElevation {
  ColorValue fill, raised_fill;
  std::vector<ShadowLayer> shadow;
};

// The look of one chat room: the first ten members always, the others when
// the definition's design tokens set them.
struct ChatRoomStyle {
  // bubble_incoming, text_primary, link, text_tertiary, hairline,
  // text_secondary, card_surface, bubble_outgoing, the text on the outgoing
  // bubble.
  std::array<ColorValue, 9> colors;
  double carried = 0;
  std::optional<compile::GlassVariant> composer_glass;            // 10
  std::optional<ColorValue> press_text;                  // 11
  std::optional<ColorValue> action_primary;              // 12
  std::optional<ColorValue> text_inverse;                // 13
  std::optional<CurveAndNumber> bubble_in;                        // 15
  std::optional<double> send_rise;                                // 16
  std::optional<double> receive_rise;                             // 17
  std::optional<LabelFade> label_fade;                            // 18
  std::optional<TypingBounce> typing;                             // 19
  std::optional<TwoCurves> press_scale;                           // 20: enter, main
  std::optional<HostControlPress> action_press;                   // 21
  std::optional<ColorValue> fill_soft;                   // 22
  std::optional<ColorValue> dictation_screen;            // 23
  Playback motion_mode = Playback::Running;                       // 24, only when not running
  std::optional<compile::GlassVariant> system_glass;              // 25
  std::vector<ShadowLayer> menu_shadow;                  // 26, only when not empty
  std::optional<ColorValue> danger;                      // 27
  std::optional<ContextPop> context_pop;                          // 28
  std::optional<PaletteWave> palette_wave;                        // 29
  std::optional<CurveAndNumber> reaction_pop;                     // 30
  std::optional<ColorValue> text_on_accent;              // 31
  std::optional<FileMark> file_mark;                              // 32
  std::optional<ColorValue> dictation_fill_soft;         // 33
  std::optional<ColorValue> dictation_bar_entered;       // 34
  std::optional<ColorValue> dictation_bar_pending;       // 35
  std::optional<DictationMorph> dictation_morph;                  // 36
  std::optional<DictationArc> dictation_arc;                      // 37
  std::optional<HostControlPress> fill_soft_press;                // 38
  std::optional<double> dimmed_opacity;                           // 39
  std::optional<DictationWave> dictation_wave;                    // 40
  std::optional<MotionCurve> photo_arrive;                // 41
  std::optional<PhotoQrChip> photo_qr_chip;                       // 44
  std::vector<ShadowLayer> photo_card_shadow;            // 45, only when not empty
  std::optional<MotionCurve> gallery_settle;              // 46
  std::optional<HostControlPress> press_response;                 // 47
  std::optional<double> bubble_lift_hold;                         // 48
  std::optional<CardElevation> card_elevation;                    // 49
  std::optional<MotionCurve> card_answer;                 // 50
  std::optional<ColorValue> screen_surface;              // 51
  std::optional<ColorValue> blue_accent;                 // 52
  std::optional<ColorValue> end_call_accent;             // 53
};

struct FixedShapeSweep {
  Cycle cycle;
};
struct FixedNumericTransition {
  MotionCurve curve;
};
struct FixedFormatEllipsis {
  Cycle cycle;
};
struct FixedSkeleton {
  Skeleton skeleton;
};
struct FixedSpinnerTurn {
  Playback playback = Playback::Running;
};
struct FixedChatRoomStyle {
  std::shared_ptr<const ChatRoomStyle> style;
};
struct FixedBubblesCalendar {
  std::shared_ptr<const BubblesCalendar> calendar;
};
// Wire cases 0, 1, 2, 3, 5, 6 and 7, in that order (4 is not used).
using FixedUse = std::variant<FixedShapeSweep, FixedNumericTransition, FixedFormatEllipsis, FixedSkeleton,
                              FixedSpinnerTurn, FixedChatRoomStyle, FixedBubblesCalendar>;

// The wire case of a fixed use.
[[nodiscard]] std::uint8_t wire_case(const FixedUse& use) noexcept;

// The file mark every chat room draws beside attachments.
[[nodiscard]] FileMark standard_file_mark();

struct WidthPoints {
  double points = 0;
};
struct WidthFraction {
  double fraction = 0;
  std::optional<double> least;
};
struct MaxWidthFill {};
struct MaxWidthFraction {
  double fraction = 0;
};
struct MaxHeightFill {};

// A node's style. Every member is written only when set; booleans only as
// true. The width and the maximum sizes hold exactly one of their forms.
struct WireStyle {
  std::optional<double> padding_top, padding_bottom, padding_leading, padding_trailing;
  std::variant<std::monostate, WidthPoints, WidthFraction> width;
  std::optional<double> height;
  std::variant<std::monostate, double, MaxWidthFill, MaxWidthFraction> max_width;
  std::variant<std::monostate, double, MaxHeightFill> max_height;
  std::optional<std::uint8_t> frame_alignment;
  std::optional<std::string> fixed_size;
  std::optional<ColorValue> background;
  std::optional<double> corner_radius;
  std::optional<std::string> shape;
  std::optional<double> opacity;
  std::optional<ColorValue> text_color;
  std::optional<double> font_size;
  // 0 regular (never written), 1 medium, 2 semibold, 3 bold.
  std::uint8_t font_weight = 0;
  std::optional<double> tracking, line_height;
  std::optional<std::string> text_alignment;
  bool hit_disabled = false;
  bool clip = false;
  std::optional<double> min_width, aspect_ratio;
  std::optional<WireGradient> background_gradient;
  std::optional<ColorValue> material_tint;
  std::optional<std::string> material;
  std::optional<double> backdrop_blur;
  std::optional<CornerRadii> corner_radii;
  std::optional<ColorValue> stroke_color;
  std::optional<double> stroke_width;
  std::optional<std::uint8_t> stroke_align;
  std::optional<std::vector<ShadowLayer>> shadow, inner_shadow;
  bool shadow_composite = false;
  std::optional<std::string> hit_shape;
  std::optional<double> hit_inset;
  std::optional<PressMotion> press_motion;
  std::optional<double> scale, rotation, blur, translate_x, translate_y;
  // Edges 0..3 in any order; written ascending, each once.
  std::optional<std::vector<std::uint8_t>> edges;
  std::optional<double> variable_weight;
  bool monospaced_digits = false;
  std::optional<std::string> frame_anchor;
  std::optional<double> text_scale;
  std::optional<compile::GlassVariant> glass;
  std::optional<ColorValue> press_tint;
};

// The style key of each style member (0..45).
inline constexpr std::array<std::uint8_t, 46> kStyleMemberKeys = {
    0,  1,  2,  3,  4,  26, 5,  6,  8,  10, 11, 28, 12, 29, 30, 31, 32, 58, 13, 35, 14, 36, 37,
    38, 39, 40, 42, 43, 44, 59, 15, 47, 48, 49, 50, 51, 52, 16, 17, 53, 19, 20, 21, 55, 57, 22};

// The members (bit n for member n) whose fields the style sets: what a node
// carrying the style must declare.
[[nodiscard]] std::uint64_t style_members_of(const WireStyle& style);

struct GestureSlider {
  double value = 0;
};
struct GestureReorder {
  std::uint64_t lifted = 0;
  double offset = 0, lift_scale = 0;
};
struct GestureCarousel {
  std::uint32_t index = 0;
};
struct GestureSwipe {
  double value = 0;
};
struct GestureDragDismiss {
  double value = 0;
};
using Gesture = std::variant<GestureSlider, GestureReorder, GestureCarousel, GestureSwipe, GestureDragDismiss>;

// Not loading, loading, loading with skeleton bones; either drawn flat.
struct Loading {
  bool loading = false;
  bool bones = false;
  bool flat = false;
  [[nodiscard]] bool any() const { return loading || bones; }
};

struct AccessibilityElement {
  std::uint8_t form = 0;
  std::uint8_t seat = 0;
  std::optional<std::string> label;
};

struct Entrance {
  std::optional<TransitionPlay> play;
  std::vector<TransitionPlay> more;
};

struct EmittedNode;
using NodeRef = std::shared_ptr<const EmittedNode>;

struct Gate {
  std::uint64_t id = 0;
  std::uint8_t layout = 0;
  NodeRef node;  // none for an empty gate
};
using TreeItem = std::variant<NodeRef, Gate>;

struct Destinations {
  std::vector<std::pair<std::string, NodeRef>> entries;
  // Absent for no step; 1 or 2 with the stack play of that direction.
  std::optional<std::pair<std::uint8_t, StackPlay>> step;
};

struct TextInputDisplay {
  std::string text;
  std::vector<std::uint32_t> indices;
};

// [0], [1], [2, picture id] or [3].
struct WireImage {
  std::uint8_t state = 0;
  std::uint64_t picture = 0;
};

struct QrPaint {
  std::uint16_t first = 0;
  std::optional<std::uint16_t> second;
};
struct QrSymbol {
  std::uint16_t size = 0;
  // (size * size + 7) / 8 bytes, row-major, most significant bit first.
  std::vector<std::uint8_t> modules;
  QrPaint first_paint, second_paint;
  std::string text;
};

// A prop value: one the planner resolved, or one of the kinds the render
// step builds itself.
struct WireValue {
  using Value = std::variant<RenderValue, Destinations, TextInputDisplay, TreeItem, WireImage, QrSymbol, PressVisual>;
  Value value;
};

using Props = std::vector<std::pair<std::string, WireValue>>;

struct EmittedNode {
  std::uint64_t id = 0;
  std::string atom;
  Props props;
  WireStyle style;
  std::vector<std::string> names;
  std::optional<WireMotion> motion;
  std::optional<Gesture> gesture;
  Loading loading;
  // Each case at most once.
  std::vector<FixedUse> fixed_uses;
  Entrance entrance;
  std::vector<TreeItem> children;
  // Bit n: the node declares style member n.
  std::uint64_t style_members = 0;
  bool first_flag = false;
  bool second_flag = false;
  std::optional<AccessibilityElement> element;
};

struct NodeUpdate {
  // A prop with no value is removed.
  std::vector<std::pair<std::string, std::optional<WireValue>>> props;
  std::optional<WireStyle> style;
  // Outer: changed; inner: the new value, none removes it.
  std::optional<std::optional<WireMotion>> motion;
  std::optional<std::optional<Gesture>> gesture;
  std::optional<Loading> loading;
  // Changed: the node's whole new list, which may be empty.
  std::optional<std::vector<FixedUse>> fixed_uses;
  std::optional<std::optional<AccessibilityElement>> element;
};

struct ParentRegion {};
struct ParentOverlay {};
struct ParentNode {
  std::uint64_t id = 0;
};
using Parent = std::variant<ParentRegion, ParentOverlay, ParentNode>;

struct ChangeUpdate {
  std::uint64_t node = 0;
  NodeUpdate update;
};
struct ChangeMove {
  std::uint64_t node = 0;
  Parent parent;
  std::uint32_t index = 0;
};
struct ChangeRemove {
  std::uint64_t node = 0;
  std::optional<TransitionPlay> exit;
};
struct ChangeInsert {
  Parent parent;
  std::uint32_t index = 0;
  TreeItem item;
};
using Change = std::variant<ChangeUpdate, ChangeMove, ChangeRemove, ChangeInsert>;

struct ScrollToNode {
  std::uint64_t node = 0;
  std::uint8_t align = 0;
  double offset = 0;
};
struct ScrollToTop {
  std::uint64_t node = 0;
};
using Scroll = std::variant<ScrollToNode, ScrollToTop>;

struct AnimationScope {
  std::uint64_t node = 0;
  std::optional<MotionCurve> curve;
};

struct WholeTree {
  std::vector<TreeItem> region_roots;
  std::vector<TreeItem> overlay_roots;
  bool without_animation = false;
  std::uint8_t content_visibility = 0;
  std::optional<Scroll> scroll;
};

struct Transaction {
  std::vector<Change> changes;
  std::optional<Scroll> scroll;
  bool animated = true;
  // Scopes of an animated transaction.
  std::vector<AnimationScope> scopes;
  std::optional<std::uint8_t> content_visibility;
};

// What one render of a screen instance sends: its whole tree the first time,
// a transaction after it.
struct InstanceMessage {
  std::variant<WholeTree, Transaction> value;
};

}  // namespace tavrin::interpreter::render::wire
