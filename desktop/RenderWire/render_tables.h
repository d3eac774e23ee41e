#pragma once

// The case tables of the render wire: each turns a wire number into the
// desktop's enumeration value, or none. All but the style-member table are
// the identity over the numbers they list.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::desktop::render_wire {

enum class RenderWholeTreeAnimation : std::uint8_t { Carried, Disabled };
enum class ContentVisibility : std::uint8_t { Visible, Hidden };
enum class RenderGateLayout : std::uint8_t { Container, Group };
enum class RenderElementForm : std::uint8_t { Combined, Container };
enum class RenderElementSeat : std::uint8_t { OwnBox, TapTarget };
enum class RenderLineEnd : std::uint8_t { Flat, Round };
enum class GlassMaterialKind : std::uint8_t { UltraThin, Regular };
enum class TokenValuesGlassNativeStyle : std::uint8_t { Regular, Clear };
enum class RenderGlassReaction : std::uint8_t { Held, CutAtTap };
enum class StrokeAlign : std::uint8_t { Inside, Center };
enum class ReduceMotion : std::uint8_t { Disable, Freeze };
enum class RenderScrollAlign : std::uint8_t { Top, Bottom };
enum class RenderPerpetualPlayback : std::uint8_t { Running, Stopped, CanonicalFrame };
enum class RenderTextRunFace : std::uint8_t { Plain, Italic, Code };
enum class RenderEdge : std::uint8_t { Top, Bottom, Leading, Trailing };
enum class FontWeight : std::uint8_t { Regular, Medium, Semibold, Bold };
enum class MotionValuesEaseKind : std::uint8_t { In, Out, InOut, Linear };
enum class TextFormatKind : std::uint8_t { Countdown, Elapsed, Ago, Ellipsis };
enum class TextFormatStyle : std::uint8_t { Duration, Clock, Units, Short };
enum class MotionTransition : std::uint8_t {
  Fade, MoveBottom, MoveBottomFade, MoveLeadingFade, MoveTopFade, MoveTrailingFade
};
enum class RenderAlignment : std::uint8_t {
  TopLeading, Top, TopTrailing, Leading, Center, Trailing, BottomLeading, Bottom, BottomTrailing
};
enum class MotionKind : std::uint8_t {
  AppearOffset, AppearScale, AppearSlide, Bounce, Check, Curve, Ellipsis, Fidget, HapticLoop,
  HapticSwell, HideOnScroll, Hover, Materialize, Orbit, Parallax, Phase, Press, Pulse, Ripple,
  SendRise, Shake, Shimmer, Spinner, Stagger, Tear, Typing, Waveform
};
enum class RenderStyleMember : std::uint8_t {
  PaddingTop, PaddingBottom, PaddingLeading, PaddingTrailing, Width, MinWidth, Height, MaxWidth,
  MaxHeight, FrameAlign, FixedSize, AspectRatio, Background, BackgroundGradient, MaterialTint,
  Material, BackdropBlur, Glass, CornerRadius, CornerRadii, ShapeKind, StrokeColor, StrokeWidth,
  StrokeAlign, Shadow, InnerShadow, HitShapeKind, HitInset, PressMotion, PressTint, Opacity, Scale,
  RotationDeg, Blur, TranslateX, TranslateY, EdgeToEdge, Color, FontSize, FontVariableWeight,
  Tracking, LineHeight, TextAlign, FrameAnchor, TextScale, HitDisabled
};
enum class StyleFixedSize : std::uint8_t { Both, Vertical };
enum class StyleShape : std::uint8_t { Capsule, Circle, Rect };
enum class StyleHitShape : std::uint8_t { Capsule, Circle, Rect, RoundedRect };
enum class StyleTextAlign : std::uint8_t { Center, Leading, Trailing };

namespace schema {

// The identity table over 0..count-1 of an enumeration.
template <class E, std::uint64_t Count>
std::optional<E> identity(std::uint64_t n) {
  if (n >= Count) return std::nullopt;
  return static_cast<E>(n);
}

inline constexpr auto whole_tree_animations = identity<RenderWholeTreeAnimation, 2>;
inline constexpr auto content_visibilities = identity<ContentVisibility, 2>;
inline constexpr auto gate_layouts = identity<RenderGateLayout, 2>;
inline constexpr auto element_forms = identity<RenderElementForm, 2>;
inline constexpr auto element_seats = identity<RenderElementSeat, 2>;
inline constexpr auto line_ends = identity<RenderLineEnd, 2>;
inline constexpr auto glass_material_kinds = identity<GlassMaterialKind, 2>;
inline constexpr auto glass_native_styles = identity<TokenValuesGlassNativeStyle, 2>;
inline constexpr auto glass_reactions = identity<RenderGlassReaction, 2>;
inline constexpr auto stroke_aligns = identity<StrokeAlign, 2>;
inline constexpr auto reduce_motions = identity<ReduceMotion, 2>;
inline constexpr auto scroll_aligns = identity<RenderScrollAlign, 2>;
inline constexpr auto perpetual_playbacks = identity<RenderPerpetualPlayback, 3>;
inline constexpr auto text_run_faces = identity<RenderTextRunFace, 3>;
inline constexpr auto edges = identity<RenderEdge, 4>;
inline constexpr auto font_weights = identity<FontWeight, 4>;
inline constexpr auto ease_kinds = identity<MotionValuesEaseKind, 4>;
inline constexpr auto text_format_kinds = identity<TextFormatKind, 4>;
inline constexpr auto text_format_styles = identity<TextFormatStyle, 4>;
inline constexpr auto motion_transitions = identity<MotionTransition, 6>;
inline constexpr auto alignments = identity<RenderAlignment, 9>;
inline constexpr auto motion_kinds = identity<MotionKind, 27>;

// Wire number (also the style map's key) to member; not the identity.
std::optional<RenderStyleMember> style_members(std::uint64_t n);
// The style map's key of a member.
std::uint8_t style_key_of(RenderStyleMember member);

std::optional<StyleFixedSize> fixed_size_named(std::optional<std::string_view> name);
std::optional<StyleShape> shape_named(std::optional<std::string_view> name);
std::optional<StyleHitShape> hit_shape_named(std::optional<std::string_view> name);
std::optional<StyleTextAlign> text_align_named(std::optional<std::string_view> name);

}  // namespace schema
}  // namespace tavrin::desktop::render_wire
