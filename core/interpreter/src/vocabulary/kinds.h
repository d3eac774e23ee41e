#pragma once

// The fixed kind tables of the vocabulary: prop kinds, style kinds, the param
// kinds of actions and system actions, motion kinds, local types, route
// presentations and the path roots a screen instance resolves itself. A
// kind's code is its position in its table; names compare byte for byte.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tavrin::interpreter::vocabulary {

enum class PropKind : std::uint8_t {
  AnchorName, AssetName, Bool, Color, ColorOrExpression, ColorOrGradient, DataRef, Destinations, Enum,
  ExpressionBool, ExpressionNumber, FalseOnly, Format, GlyphName, Landing, LocalName, MenuRows, MotionRef,
  Node, Number, NumberArray, OffsetPair, ParamsMap, Press, RouteName, Runs, Segments, ShadowName, Template,
  WritePath,
};

enum class StyleKind : std::uint8_t {
  AnchorName, Bool, Color, ColorOrExpression, ColorOrGradient, Dimension, DimensionWithFractionalCap, Edges,
  Enum, ExpressionBool, FontWeight, GlassName, Number, NumberList, PresetName, PressMotion, ScaleReference,
  ShadowName, Width,
};

enum class SystemParamKind : std::uint8_t { ExpressionBool, ExpressionNumber, ExpressionString, ExpressionStringList };

enum class ActionParamKind : std::uint8_t {
  ActionList, AnchorName, Enum, Expression, ExpressionString, HapticName, LiveVideoCommand, LocalName,
  NativeSourceName, Number, OnboardingSoundName, OnboardingSubmissionField, OsSettingsTarget, OsSheetKind,
  OverlayName, ParamsMap, PermissionKind, PresentationKind, RouteName, SystemActionKind, SystemActionParams,
  Template,
};

enum class MotionKind : std::uint8_t {
  AppearOffset, AppearScale, AppearSlide, Bounce, Check, Curve, Ellipsis, Fidget, HapticLoop, HapticSwell,
  HideOnScroll, Hover, Materialize, Orbit, Parallax, Phase, Press, Pulse, Ripple, SendRise, Shake, Shimmer,
  Spinner, Stagger, Tear, Typing, Waveform,
};

enum class LocalType : std::uint8_t { String, Number, Bool, Array, Object };

// The route kinds of a definition's routes.
enum class Presentation : std::uint8_t { Root, Sheet, Card, ChatCard, Embedded };

enum class InstanceRoot : std::uint8_t { Local, Params, Data, Lookup, Overlay, Screen };

inline constexpr std::string_view kPropKindNames[] = {
    "anchor_name", "asset_name", "bool", "color", "color_or_expression", "color_or_gradient", "data_ref",
    "destinations", "enum", "expression_bool", "expression_number", "false_only", "format", "glyph_name",
    "landing", "local_name", "menu_rows", "motion_ref", "node", "number", "number_array", "offset_pair",
    "params_map", "press", "route_name", "runs", "segments", "shadow_name", "template", "write_path"};
inline constexpr std::string_view kStyleKindNames[] = {
    "anchor_name", "bool", "color", "color_or_expression", "color_or_gradient", "dimension",
    "dimension_with_fractional_cap", "edges", "enum", "expression_bool", "font_weight", "glass_name", "number",
    "number_list", "preset_name", "press_motion", "scale_reference", "shadow_name", "width"};
inline constexpr std::string_view kSystemParamKindNames[] = {"expression_bool", "expression_number",
                                                             "expression_string", "expression_string_list"};
inline constexpr std::string_view kActionParamKindNames[] = {
    "action_list", "anchor_name", "enum", "expression", "expression_string", "haptic_name",
    "live_video_command", "local_name", "native_source_name", "number", "onboarding_sound_name",
    "onboarding_submission_field", "os_settings_target", "os_sheet_kind", "overlay_name", "params_map",
    "permission_kind", "presentation_kind", "route_name", "system_action_kind", "system_action_params",
    "template"};
inline constexpr std::string_view kMotionKindNames[] = {
    "appear_offset", "appear_scale", "appear_slide", "bounce", "check", "curve", "ellipsis", "fidget",
    "haptic_loop", "haptic_swell", "hide_on_scroll", "hover", "materialize", "orbit", "parallax", "phase",
    "press", "pulse", "ripple", "send_rise", "shake", "shimmer", "spinner", "stagger", "tear", "typing",
    "waveform"};
inline constexpr std::string_view kLocalTypeNames[] = {"string", "number", "bool", "array", "object"};
inline constexpr std::string_view kPresentationNames[] = {"root", "sheet", "card", "chat_card", "embedded"};
inline constexpr std::string_view kInstanceRootNames[] = {"local", "params", "data", "lookup", "overlay", "screen"};

// The code of `name` in a table of names, or none.
[[nodiscard]] std::optional<std::uint8_t> code_in(std::span<const std::string_view> names, std::string_view name);

[[nodiscard]] std::optional<PropKind> parse_prop_kind(std::string_view name);
[[nodiscard]] std::optional<StyleKind> parse_style_kind(std::string_view name);
[[nodiscard]] std::optional<SystemParamKind> parse_system_param_kind(std::string_view name);
[[nodiscard]] std::optional<ActionParamKind> parse_action_param_kind(std::string_view name);
[[nodiscard]] std::optional<MotionKind> parse_motion_kind(std::string_view name);
[[nodiscard]] std::optional<LocalType> parse_local_type(std::string_view name);
[[nodiscard]] std::optional<Presentation> parse_presentation(std::string_view name);
[[nodiscard]] std::optional<InstanceRoot> parse_instance_root(std::string_view name);

[[nodiscard]] std::string_view name_of(PropKind kind);
[[nodiscard]] std::string_view name_of(StyleKind kind);
[[nodiscard]] std::string_view name_of(MotionKind kind);

}  // namespace tavrin::interpreter::vocabulary
