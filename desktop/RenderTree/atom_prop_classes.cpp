#include "desktop/RenderTree/atom_prop_classes.h"

#include "desktop/RenderTree/atom_prop_reader.h"

namespace tavrin::desktop::render_tree {
namespace {

constexpr std::array<std::string_view, 9> kStackPropsAlignValue = {"bottom", "bottom_leading", "bottom_trailing", "center", "leading", "top", "top_leading", "top_trailing", "trailing"};
constexpr std::array<std::string_view, 3> kStackPropsAxisValue = {"h", "v", "z"};
constexpr std::array<std::string_view, 2> kGridPropsAlignValue = {"leading", "trailing"};
constexpr std::array<std::string_view, 2> kScrollPropsAxisValue = {"h", "v"};
constexpr std::array<std::string_view, 2> kTextInputPropsAxisValue = {"h", "v"};
constexpr std::array<std::string_view, 4> kTextInputPropsBlockedWordsFieldValue = {"bio", "handle", "link", "name"};
constexpr std::array<std::string_view, 1> kTextInputPropsCapitalizationValue = {"characters"};
constexpr std::array<std::string_view, 2> kTextInputPropsCharsetValue = {"alphanumeric", "hex"};
constexpr std::array<std::string_view, 4> kTextInputPropsKeyboardValue = {"ascii_capable", "number_pad", "numbers_and_punctuation", "phone_pad"};
constexpr std::array<std::string_view, 1> kTextInputPropsReturnKeyValue = {"done"};
constexpr std::array<std::string_view, 20> kTextInputPropsContentTypeValue = {"address_city", "address_state", "country_name", "credit_card_expiration", "credit_card_expiration_month", "credit_card_expiration_year", "credit_card_name", "credit_card_number", "credit_card_security_code", "name", "one_time_code", "password", "postal_code", "recovery_code", "secret_value", "street_address_line1", "street_address_line2", "telephone_number", "totp_secret", "username"};
constexpr std::array<std::string_view, 1> kSystemMenuPropsAppearanceValue = {"dark"};
constexpr std::array<std::string_view, 3> kImagePropsFitValue = {"fill", "fit", "stretch"};
constexpr std::array<std::string_view, 4> kShapePropsKindValue = {"capsule", "circle", "ellipse", "rect"};
constexpr std::array<std::string_view, 2> kProgressSpinnerPropsSizeValue = {"large", "small"};
constexpr std::array<std::string_view, 3> kVeskPropsFramingValue = {"icon", "portrait", "stage"};
constexpr std::array<std::string_view, 3> kVeskPropsModeValue = {"idle", "interactive", "still"};

template <class T>
std::shared_ptr<const AtomProps> make(AtomName atom, T&& props) {
  props.atom = atom;
  return std::make_shared<const T>(std::forward<T>(props));
}

StackProps read_stack(const AtomPropReader& r) {
  StackProps p;
  p.accessibility_hidden = r.optional<render_wire::value::Bool>("accessibility_hidden");
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.accessibility_selected = r.optional<render_wire::value::Bool>("accessibility_selected");
  p.accessibility_value = r.optional<render_wire::value::String>("accessibility_value");
  p.align = r.enumeration<StackProps::AlignValue>("align", kStackPropsAlignValue);
  p.anchor = r.optional<render_wire::value::String>("anchor");
  p.axis = r.required_enumeration<StackProps::AxisValue>("axis", kStackPropsAxisValue);
  p.lazy = r.optional<render_wire::value::Bool>("lazy");
  p.press_surface = r.optional<render_wire::value::Bool>("press_surface");
  p.spacing = r.optional<render_wire::value::Number>("spacing");
  p.sticky = r.optional<render_wire::value::Bool>("sticky");
  return p;
}

GridProps read_grid(const AtomPropReader& r) {
  GridProps p;
  p.align = r.enumeration<GridProps::AlignValue>("align", kGridPropsAlignValue);
  p.column_spacing = r.optional<render_wire::value::Number>("column_spacing");
  p.columns = r.required<render_wire::value::Number>("columns");
  p.row_spacing = r.optional<render_wire::value::Number>("row_spacing");
  return p;
}

FlowProps read_flow(const AtomPropReader& r) {
  FlowProps p;
  p.spacing = r.optional<render_wire::value::Number>("spacing");
  return p;
}

ScrollProps read_scroll(const AtomPropReader& r) {
  ScrollProps p;
  p.axis = r.enumeration<ScrollProps::AxisValue>("axis", kScrollPropsAxisValue);
  p.bottom_fade = r.optional<render_wire::value::Number>("bottom_fade");
  p.bounce = r.optional<render_wire::value::Bool>("bounce");
  p.hide_local = r.optional<render_wire::value::Json>("hide_local");
  p.indicators = r.optional<render_wire::value::Bool>("indicators");
  p.offset_local = r.optional<render_wire::value::Json>("offset_local");
  p.pin_bottom = r.optional<render_wire::value::Bool>("pin_bottom");
  p.pin_slack = r.optional<render_wire::value::Number>("pin_slack");
  p.scroll_to_motion = r.optional<render_wire::value::MotionRef>("scroll_to_motion");
  p.top_fade = r.optional<render_wire::value::Number>("top_fade");
  return p;
}

SpacerProps read_spacer(const AtomPropReader& r) {
  SpacerProps p;
  p.min_length = r.optional<render_wire::value::Number>("min_length");
  p.weight = r.optional<render_wire::value::Number>("weight");
  return p;
}

CenteredColumnProps read_centered_column(const AtomPropReader& r) {
  CenteredColumnProps p;
  p.bottom_inset = r.optional<render_wire::value::Number>("bottom_inset");
  p.center_offset = r.optional<render_wire::value::Number>("center_offset");
  p.column_height = r.optional<render_wire::value::Number>("column_height");
  p.footer = r.node("footer");
  p.gap = r.optional<render_wire::value::Number>("gap");
  p.header = r.node("header");
  p.min_gap = r.optional<render_wire::value::Number>("min_gap");
  p.narrow_top_limit = r.optional<render_wire::value::Number>("narrow_top_limit");
  p.side_clearance = r.optional<render_wire::value::Number>("side_clearance");
  p.top_limit = r.optional<render_wire::value::Number>("top_limit");
  return p;
}

ScreenProps read_screen(const AtomPropReader& r) {
  ScreenProps p;
  p.footer_scrim = r.node("footer_scrim");
  p.header = r.node("header");
  p.modal_head = r.node("modal_head");
  p.pane_head = r.node("pane_head");
  return p;
}

EmbeddedScreenProps read_embedded_screen(const AtomPropReader& r) {
  EmbeddedScreenProps p;
  p.instance = r.optional<render_wire::value::Number>("instance");
  return p;
}

NestedNavProps read_nested_nav(const AtomPropReader& r) {
  NestedNavProps p;
  p.destinations = r.required<render_wire::value::Destinations>("destinations");
  return p;
}

ReorderStackProps read_reorder_stack(const AtomPropReader& r) {
  ReorderStackProps p;
  p.after_id_local = r.required<render_wire::value::Json>("after_id_local");
  p.lifted_corner_radius = r.required<render_wire::value::Number>("lifted_corner_radius");
  p.lifted_fill = r.required<render_wire::value::Color>("lifted_fill");
  p.lifted_shadow = r.required<render_wire::value::Shadow>("lifted_shadow");
  p.locked_leading = r.optional<render_wire::value::Number>("locked_leading");
  p.moved_id_local = r.required<render_wire::value::Json>("moved_id_local");
  return p;
}

PopoverProps read_popover(const AtomPropReader& r) {
  PopoverProps p;
  p.content = r.node("content");
  p.presented_local = r.required<render_wire::value::Json>("presented_local");
  return p;
}

AttachedListProps read_attached_list(const AtomPropReader& r) {
  AttachedListProps p;
  p.content = r.node("content");
  p.presented_key = r.required<render_wire::value::String>("presented_key");
  p.presented_key_local = r.required<render_wire::value::Json>("presented_key_local");
  return p;
}

ProgressiveBlurProps read_progressive_blur(const AtomPropReader& r) {
  ProgressiveBlurProps p;
  p.constant_until = r.optional<render_wire::value::Number>("constant_until");
  p.max_radius = r.optional<render_wire::value::Number>("max_radius");
  return p;
}

SystemCoverProps read_system_cover(const AtomPropReader& r) {
  SystemCoverProps p;
  p.when = r.optional<render_wire::value::Bool>("when");
  return p;
}

SystemSheetProps read_system_sheet(const AtomPropReader& r) {
  SystemSheetProps p;
  (void)r;  // reads nothing; every key is ignored
  return p;
}

TextProps read_text(const AtomPropReader& r) {
  TextProps p;
  p.accessibility_announce = r.optional<render_wire::value::Bool>("accessibility_announce");
  p.content = r.optional<render_wire::value::String>("content");
  p.format = r.optional<render_wire::value::Format>("format");
  p.line_limit = r.optional<render_wire::value::Number>("line_limit");
  p.more_label = r.optional<render_wire::value::String>("more_label");
  p.numeric_transition = r.optional<render_wire::value::Bool>("numeric_transition");
  p.runs = r.optional<render_wire::value::Runs>("runs");
  return p;
}

TextInputProps read_text_input(const AtomPropReader& r) {
  TextInputProps p;
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.autocorrect = r.optional<render_wire::value::Bool>("autocorrect");
  p.axis = r.enumeration<TextInputProps::AxisValue>("axis", kTextInputPropsAxisValue);
  p.blocked_words_field = r.enumeration<TextInputProps::BlockedWordsFieldValue>("blocked_words_field", kTextInputPropsBlockedWordsFieldValue);
  p.blocked_words_local = r.optional<render_wire::value::Json>("blocked_words_local");
  p.capitalization = r.enumeration<TextInputProps::CapitalizationValue>("capitalization", kTextInputPropsCapitalizationValue);
  p.capitalize = r.optional<render_wire::value::Bool>("capitalize");
  p.charset = r.enumeration<TextInputProps::CharsetValue>("charset", kTextInputPropsCharsetValue);
  p.contains_han_local = r.optional<render_wire::value::Json>("contains_han_local");
  p.content_type = r.enumeration<TextInputProps::ContentTypeValue>("content_type", kTextInputPropsContentTypeValue);
  p.digit_group_size = r.optional<render_wire::value::Number>("digit_group_size");
  p.digit_mask = r.optional<render_wire::value::String>("digit_mask");
  p.disabled = r.optional<render_wire::value::Bool>("disabled");
  p.filled_digits = r.optional<render_wire::value::Number>("filled_digits");
  p.focus_local = r.optional<render_wire::value::Json>("focus_local");
  p.focus_on_mount = r.optional<render_wire::value::Bool>("focus_on_mount");
  p.input_panel = r.node("input_panel");
  p.input_panel_active = r.optional<render_wire::value::Bool>("input_panel_active");
  p.keyboard = r.enumeration<TextInputProps::KeyboardValue>("keyboard", kTextInputPropsKeyboardValue);
  p.line_limit = r.optional<render_wire::value::Number>("line_limit");
  p.max_digits = r.optional<render_wire::value::Number>("max_digits");
  p.phone_region = r.optional<render_wire::value::String>("phone_region");
  p.placeholder = r.optional<render_wire::value::String>("placeholder");
  p.placeholder_color = r.optional<render_wire::value::Color>("placeholder_color");
  p.placeholder_font_size = r.optional<render_wire::value::Number>("placeholder_font_size");
  p.return_key = r.enumeration<TextInputProps::ReturnKeyValue>("return_key", kTextInputPropsReturnKeyValue);
  p.reveal = r.optional<render_wire::value::Bool>("reveal");
  p.secure = r.optional<render_wire::value::Bool>("secure");
  p.secure_visible = r.optional<render_wire::value::Bool>("secure_visible");
  p.value_local = r.required<render_wire::value::TextInputDisplay>("value_local");
  return p;
}

ButtonProps read_button(const AtomPropReader& r) {
  ButtonProps p;
  p.accessibility_hidden = r.optional<render_wire::value::Bool>("accessibility_hidden");
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.accessibility_selected = r.optional<render_wire::value::Bool>("accessibility_selected");
  p.accessibility_value = r.optional<render_wire::value::String>("accessibility_value");
  p.confirm_cancel_label = r.optional<render_wire::value::String>("confirm_cancel_label");
  p.confirm_destructive = r.optional<render_wire::value::Bool>("confirm_destructive");
  p.confirm_label = r.optional<render_wire::value::String>("confirm_label");
  p.confirm_message = r.optional<render_wire::value::String>("confirm_message");
  p.confirm_title = r.optional<render_wire::value::String>("confirm_title");
  p.default_action = r.optional<render_wire::value::Bool>("default_action");
  p.disabled = r.optional<render_wire::value::Bool>("disabled");
  p.haptic = r.enumeration<HapticValue>("haptic", kHapticValue);
  p.press = r.optional<render_wire::value::Press>("press");
  return p;
}

ToggleProps read_toggle(const AtomPropReader& r) {
  ToggleProps p;
  p.haptic = r.optional<render_wire::value::Bool>("haptic");
  p.knob = r.required<render_wire::value::Color>("knob");
  p.label = r.node("label");
  p.track_off = r.required<render_wire::value::Color>("track_off");
  p.track_on = r.required<render_wire::value::Color>("track_on");
  p.value = r.optional<render_wire::value::Bool>("value");
  p.value_path = r.optional<render_wire::value::Json>("value_path");
  return p;
}

SliderProps read_slider(const AtomPropReader& r) {
  SliderProps p;
  p.dim_opacity = r.optional<render_wire::value::Number>("dim_opacity");
  p.dimmed = r.optional<render_wire::value::Bool>("dimmed");
  p.fill_color = r.optional<render_wire::value::Color>("fill_color");
  p.haptic = r.enumeration<HapticValue>("haptic", kHapticValue);
  p.knob_border_color = r.optional<render_wire::value::Color>("knob_border_color");
  p.knob_border_width = r.optional<render_wire::value::Number>("knob_border_width");
  p.knob_color = r.required<render_wire::value::Color>("knob_color");
  p.knob_diameter = r.required<render_wire::value::Number>("knob_diameter");
  p.knob_glass = r.optional<render_wire::value::Bool>("knob_glass");
  p.knob_height = r.optional<render_wire::value::Number>("knob_height");
  p.knob_shadow = r.optional<render_wire::value::Shadow>("knob_shadow");
  p.knob_width = r.optional<render_wire::value::Number>("knob_width");
  p.leading_inset = r.optional<render_wire::value::Number>("leading_inset");
  p.max = r.optional<render_wire::value::Number>("max");
  p.min = r.optional<render_wire::value::Number>("min");
  p.stops = r.optional<render_wire::value::NumberArray>("stops");
  p.tick_color = r.optional<render_wire::value::Color>("tick_color");
  p.tick_fill_color = r.optional<render_wire::value::Color>("tick_fill_color");
  p.tick_height = r.optional<render_wire::value::Number>("tick_height");
  p.tick_values = r.optional<render_wire::value::NumberArray>("tick_values");
  p.tick_width = r.optional<render_wire::value::Number>("tick_width");
  p.track_color = r.required<render_wire::value::Color>("track_color");
  p.track_height = r.required<render_wire::value::Number>("track_height");
  p.trailing_inset = r.optional<render_wire::value::Number>("trailing_inset");
  p.value = r.optional<render_wire::value::Number>("value");
  p.value_local = r.required<render_wire::value::Json>("value_local");
  return p;
}

CopyButtonProps read_copy_button(const AtomPropReader& r) {
  CopyButtonProps p;
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.disabled = r.optional<render_wire::value::Bool>("disabled");
  p.text = r.required<render_wire::value::String>("text");
  return p;
}

PasteButtonProps read_paste_button(const AtomPropReader& r) {
  PasteButtonProps p;
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.disabled = r.optional<render_wire::value::Bool>("disabled");
  p.request_id = r.required<render_wire::value::String>("request_id");
  p.tint = r.optional<render_wire::value::Color>("tint");
  return p;
}

LongPressMenuProps read_long_press_menu(const AtomPropReader& r) {
  LongPressMenuProps p;
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.accessibility_selected = r.optional<render_wire::value::Bool>("accessibility_selected");
  p.accessibility_value = r.optional<render_wire::value::String>("accessibility_value");
  p.haptic = r.enumeration<HapticValue>("haptic", kHapticValue);
  p.press = r.optional<render_wire::value::Press>("press");
  p.rows = r.required<render_wire::value::MenuRows>("rows");
  p.tap_haptic = r.enumeration<HapticValue>("tap_haptic", kHapticValue);
  return p;
}

TapMenuProps read_tap_menu(const AtomPropReader& r) {
  TapMenuProps p;
  p.accessibility_label = r.required<render_wire::value::String>("accessibility_label");
  p.haptic = r.enumeration<HapticValue>("haptic", kHapticValue);
  p.press = r.optional<render_wire::value::Press>("press");
  p.rows = r.required<render_wire::value::MenuRows>("rows");
  return p;
}

SystemMenuProps read_system_menu(const AtomPropReader& r) {
  SystemMenuProps p;
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.appearance = r.enumeration<SystemMenuProps::AppearanceValue>("appearance", kSystemMenuPropsAppearanceValue);
  p.haptic = r.enumeration<HapticValue>("haptic", kHapticValue);
  p.icon_asset = r.required<render_wire::value::String>("icon_asset");
  p.icon_opacity = r.optional<render_wire::value::Number>("icon_opacity");
  p.icon_size = r.optional<render_wire::value::Number>("icon_size");
  p.icon_tint = r.optional<render_wire::value::Color>("icon_tint");
  p.rows = r.required<render_wire::value::MenuRows>("rows");
  return p;
}

ImageProps read_image(const AtomPropReader& r) {
  ImageProps p;
  p.absolute_offset = r.optional<render_wire::value::Offset>("absolute_offset");
  p.accessibility_label = r.optional<render_wire::value::String>("accessibility_label");
  p.arrive = r.optional<render_wire::value::MotionRef>("arrive");
  p.asset = r.optional<render_wire::value::String>("asset");
  p.failure_system = r.optional<render_wire::value::String>("failure_system");
  p.failure_tint = r.optional<render_wire::value::Color>("failure_tint");
  p.fit = r.enumeration<ImageProps::FitValue>("fit", kImagePropsFitValue);
  p.mirror_x = r.optional<render_wire::value::Bool>("mirror_x");
  p.rotation_deg = r.optional<render_wire::value::Number>("rotation_deg");
  p.runtime_path = r.optional<render_wire::value::Image>("runtime_path");
  p.system = r.optional<render_wire::value::String>("system");
  p.tint = r.optional<render_wire::value::Color>("tint");
  p.zoom = r.optional<render_wire::value::Number>("zoom");
  return p;
}

AvatarProps read_avatar(const AtomPropReader& r) {
  AvatarProps p;
  p.asset = r.optional<render_wire::value::String>("asset");
  p.badge_asset = r.optional<render_wire::value::String>("badge_asset");
  p.badge_glyph_asset = r.optional<render_wire::value::String>("badge_glyph_asset");
  p.badge_glyph_color = r.required<render_wire::value::Color>("badge_glyph_color");
  p.badge_glyph_size = r.optional<render_wire::value::Number>("badge_glyph_size");
  p.badge_offset = r.optional<render_wire::value::Number>("badge_offset");
  p.badge_ring_opacity = r.required<render_wire::value::Number>("badge_ring_opacity");
  p.badge_runtime_path = r.optional<render_wire::value::Image>("badge_runtime_path");
  p.badge_size = r.optional<render_wire::value::Number>("badge_size");
  p.default_badge_offset = r.required<render_wire::value::Number>("default_badge_offset");
  p.default_ring_opacity = r.required<render_wire::value::Number>("default_ring_opacity");
  p.empty_fill = r.required<render_wire::value::Color>("empty_fill");
  p.ground = r.required<render_wire::value::Color>("ground");
  p.photo_ground = r.required<render_wire::value::Color>("photo_ground");
  p.ring_color = r.required<render_wire::value::Color>("ring_color");
  p.ring_dark_gain = r.required<render_wire::value::Number>("ring_dark_gain");
  p.ring_opacity = r.optional<render_wire::value::Number>("ring_opacity");
  p.ring_width = r.required<render_wire::value::Number>("ring_width");
  p.runtime_path = r.optional<render_wire::value::Image>("runtime_path");
  p.size = r.required<render_wire::value::Number>("size");
  return p;
}

ShapeProps read_shape(const AtomPropReader& r) {
  ShapeProps p;
  p.absolute_offset = r.optional<render_wire::value::Offset>("absolute_offset");
  p.fill = r.optional<render_wire::value::Fill>("fill");
  p.kind = r.required_enumeration<ShapeProps::KindValue>("kind", kShapePropsKindValue);
  p.press_divider = r.optional<render_wire::value::Bool>("press_divider");
  p.press_surface = r.optional<render_wire::value::Bool>("press_surface");
  p.rotation_deg = r.optional<render_wire::value::Number>("rotation_deg");
  p.stroke_color = r.optional<render_wire::value::Color>("stroke_color");
  p.stroke_width = r.optional<render_wire::value::Number>("stroke_width");
  p.sweep = r.optional<render_wire::value::Bool>("sweep");
  return p;
}

QrCodeProps read_qr_code(const AtomPropReader& r) {
  QrCodeProps p;
  p.content = r.required<render_wire::value::QrSymbol>("content");
  return p;
}

VideoSequenceProps read_video_sequence(const AtomPropReader& r) {
  VideoSequenceProps p;
  p.absolute_offset = r.optional<render_wire::value::Offset>("absolute_offset");
  p.audio = r.optional<render_wire::value::Bool>("audio");
  p.failed_local = r.optional<render_wire::value::Json>("failed_local");
  p.finished_local = r.optional<render_wire::value::Json>("finished_local");
  p.init_asset = r.optional<render_wire::value::String>("init_asset");
  p.loop_asset = r.optional<render_wire::value::String>("loop_asset");
  p.playing = r.optional<render_wire::value::Bool>("playing");
  return p;
}

AudioSpectrumProps read_audio_spectrum(const AtomPropReader& r) {
  AudioSpectrumProps p;
  p.levels = r.required<render_wire::value::NumberArray>("levels");
  p.size = r.required<render_wire::value::Number>("size");
  p.tint = r.required<render_wire::value::Color>("tint");
  p.trigger = r.optional<render_wire::value::Number>("trigger");
  return p;
}

ProgressSpinnerProps read_progress_spinner(const AtomPropReader& r) {
  ProgressSpinnerProps p;
  p.size = r.enumeration<ProgressSpinnerProps::SizeValue>("size", kProgressSpinnerPropsSizeValue);
  p.tint = r.optional<render_wire::value::Color>("tint");
  return p;
}

ChatRoomProps read_chat_room(const AtomPropReader& r) {
  ChatRoomProps p;
  p.activity_kind_local = r.required<render_wire::value::Json>("activity_kind_local");
  p.activity_label_local = r.required<render_wire::value::Json>("activity_label_local");
  p.activity_tool_used_local = r.optional<render_wire::value::Json>("activity_tool_used_local");
  p.calendar_local = r.required<render_wire::value::Json>("calendar_local");
  p.composer_disabled = r.optional<render_wire::value::Bool>("composer_disabled");
  p.composer_hidden = r.optional<render_wire::value::Bool>("composer_hidden");
  p.content_inset_top = r.optional<render_wire::value::Number>("content_inset_top");
  p.elevate_bundle_cards = r.optional<render_wire::value::Bool>("elevate_bundle_cards");
  p.elevate_markdown_cards = r.optional<render_wire::value::Bool>("elevate_markdown_cards");
  p.observer_text = r.optional<render_wire::value::String>("observer_text");
  p.offer_file_delete = r.optional<render_wire::value::Bool>("offer_file_delete");
  p.room_id = r.optional<render_wire::value::String>("room_id");
  p.search_active = r.optional<render_wire::value::Bool>("search_active");
  p.search_focus = r.required<render_wire::value::Bool>("search_focus");
  p.search_focus_local = r.optional<render_wire::value::Json>("search_focus_local");
  p.search_query = r.optional<render_wire::value::String>("search_query");
  p.tail = r.node("tail");
  return p;
}

ChatSearchCalendarProps read_chat_search_calendar(const AtomPropReader& r) {
  ChatSearchCalendarProps p;
  (void)r;  // reads nothing; every key is ignored
  return p;
}

BubblesCalendarProps read_bubbles_calendar(const AtomPropReader& r) {
  BubblesCalendarProps p;
  p.day_counts = r.required<render_wire::value::Json>("day_counts");
  p.horizontal_inset = r.optional<render_wire::value::Number>("horizontal_inset");
  p.value = r.required<render_wire::value::String>("value");
  p.value_local = r.required<render_wire::value::Json>("value_local");
  return p;
}

HtmlArtifactProps read_html_artifact(const AtomPropReader& r) {
  HtmlArtifactProps p;
  p.changed_local = r.optional<render_wire::value::Json>("changed_local");
  p.dark_local = r.optional<render_wire::value::Json>("dark_local");
  p.failure_local = r.optional<render_wire::value::Json>("failure_local");
  p.inset_top = r.optional<render_wire::value::Number>("inset_top");
  p.link_direct_local = r.optional<render_wire::value::Json>("link_direct_local");
  p.link_local = r.optional<render_wire::value::Json>("link_local");
  p.location_consent = r.optional<render_wire::value::String>("location_consent");
  p.notice_local = r.optional<render_wire::value::Json>("notice_local");
  p.path = r.required<render_wire::value::String>("path");
  p.phase_local = r.required<render_wire::value::Json>("phase_local");
  p.reload_token = r.optional<render_wire::value::Number>("reload_token");
  p.screen_values_local = r.optional<render_wire::value::Json>("screen_values_local");
  p.sync_local = r.optional<render_wire::value::Json>("sync_local");
  p.writing_local = r.optional<render_wire::value::Json>("writing_local");
  return p;
}

WidgetExecutorProps read_widget_executor(const AtomPropReader& r) {
  WidgetExecutorProps p;
  p.error_local = r.optional<render_wire::value::Json>("error_local");
  p.origin = r.required<render_wire::value::String>("origin");
  p.path = r.required<render_wire::value::String>("path");
  p.phase_local = r.optional<render_wire::value::Json>("phase_local");
  return p;
}

BrowserLiveViewProps read_browser_live_view(const AtomPropReader& r) {
  BrowserLiveViewProps p;
  p.answer_retrying_local = r.optional<render_wire::value::Json>("answer_retrying_local");
  p.connect_retry_local = r.optional<render_wire::value::Json>("connect_retry_local");
  p.done_signal = r.optional<render_wire::value::Number>("done_signal");
  p.keyboard_open_local = r.optional<render_wire::value::Json>("keyboard_open_local");
  p.recenter_signal = r.optional<render_wire::value::Number>("recenter_signal");
  p.request_id = r.required<render_wire::value::String>("request_id");
  p.sending_local = r.optional<render_wire::value::Json>("sending_local");
  p.stream_ready_local = r.optional<render_wire::value::Json>("stream_ready_local");
  p.terminal_notice_local = r.optional<render_wire::value::Json>("terminal_notice_local");
  p.trackpad_mode = r.optional<render_wire::value::Bool>("trackpad_mode");
  return p;
}

ProtectedPanelProps read_protected_panel(const AtomPropReader& r) {
  ProtectedPanelProps p;
  p.place = r.required<render_wire::value::String>("place");
  return p;
}

VeskProps read_vesk(const AtomPropReader& r) {
  VeskProps p;
  p.activity = r.optional<render_wire::value::String>("activity");
  p.canvas_size = r.optional<render_wire::value::Number>("canvas_size");
  p.color = r.optional<render_wire::value::String>("color");
  p.framing = r.enumeration<VeskProps::FramingValue>("framing", kVeskPropsFramingValue);
  p.glyph = r.required<render_wire::value::String>("glyph");
  p.material = r.optional<render_wire::value::String>("material");
  p.mode = r.enumeration<VeskProps::ModeValue>("mode", kVeskPropsModeValue);
  p.name = r.optional<render_wire::value::String>("name");
  p.size = r.required<render_wire::value::Number>("size");
  p.voice = r.optional<render_wire::value::String>("voice");
  return p;
}

AgentPageProps read_agent_page(const AtomPropReader& r) {
  AgentPageProps p;
  p.action_size = r.required<render_wire::value::Number>("action_size");
  p.action_tracking = r.required<render_wire::value::Number>("action_tracking");
  p.aside_padding_horizontal = r.required<render_wire::value::Number>("aside_padding_horizontal");
  p.aside_padding_vertical = r.required<render_wire::value::Number>("aside_padding_vertical");
  p.aside_size = r.required<render_wire::value::Number>("aside_size");
  p.aside_tracking = r.required<render_wire::value::Number>("aside_tracking");
  p.axis = r.required<render_wire::value::Color>("axis");
  p.axis_name = r.required<render_wire::value::Color>("axis_name");
  p.bar_min_fill = r.required<render_wire::value::Number>("bar_min_fill");
  p.blocks = r.required<render_wire::value::Json>("blocks");
  p.body_line_spacing = r.required<render_wire::value::Number>("body_line_spacing");
  p.body_size = r.required<render_wire::value::Number>("body_size");
  p.body_tracking = r.required<render_wire::value::Number>("body_tracking");
  p.border_hairline = r.required<render_wire::value::Color>("border_hairline");
  p.border_hairline_width = r.required<render_wire::value::Number>("border_hairline_width");
  p.bullet = r.required<render_wire::value::Color>("bullet");
  p.bullet_gap = r.required<render_wire::value::Number>("bullet_gap");
  p.bullet_size = r.required<render_wire::value::Number>("bullet_size");
  p.bullet_top = r.required<render_wire::value::Number>("bullet_top");
  p.button_fill = r.required<render_wire::value::Color>("button_fill");
  p.callout_gap = r.required<render_wire::value::Number>("callout_gap");
  p.callout_label_size = r.required<render_wire::value::Number>("callout_label_size");
  p.callout_label_tracking = r.required<render_wire::value::Number>("callout_label_tracking");
  p.callout_line_spacing = r.required<render_wire::value::Number>("callout_line_spacing");
  p.callout_padding = r.required<render_wire::value::Number>("callout_padding");
  p.chart_padding = r.required<render_wire::value::Number>("chart_padding");
  p.chart_shadow_offset_y = r.required<render_wire::value::Number>("chart_shadow_offset_y");
  p.chart_shadow_opacity = r.required<render_wire::value::Number>("chart_shadow_opacity");
  p.chart_shadow_radius = r.required<render_wire::value::Number>("chart_shadow_radius");
  p.chart_title_gap = r.required<render_wire::value::Number>("chart_title_gap");
  p.chart_unit_gap = r.required<render_wire::value::Number>("chart_unit_gap");
  p.chart_unit_size = r.required<render_wire::value::Number>("chart_unit_size");
  p.checked_circle_check_points = r.required<render_wire::value::NumberArray>("checked_circle_check_points");
  p.checked_circle_check_size = r.required<render_wire::value::Number>("checked_circle_check_size");
  p.checked_circle_check_stroke_width = r.required<render_wire::value::Number>("checked_circle_check_stroke_width");
  p.checked_circle_size = r.required<render_wire::value::Number>("checked_circle_size");
  p.checked_circle_stroke_width = r.required<render_wire::value::Number>("checked_circle_stroke_width");
  p.collection_card_badge_box_size = r.required<render_wire::value::Number>("collection_card_badge_box_size");
  p.collection_card_badge_size = r.required<render_wire::value::Number>("collection_card_badge_size");
  p.collection_card_badge_strong_fill_opacity = r.required<render_wire::value::Number>("collection_card_badge_strong_fill_opacity");
  p.collection_card_gap = r.required<render_wire::value::Number>("collection_card_gap");
  p.collection_card_icon_size = r.required<render_wire::value::Number>("collection_card_icon_size");
  p.collection_card_overline_size = r.required<render_wire::value::Number>("collection_card_overline_size");
  p.collection_card_padding = r.required<render_wire::value::Number>("collection_card_padding");
  p.collection_card_picture_size = r.required<render_wire::value::Number>("collection_card_picture_size");
  p.collection_card_secondary_strong_opacity = r.required<render_wire::value::Number>("collection_card_secondary_strong_opacity");
  p.collection_card_shadow_offset_y = r.required<render_wire::value::Number>("collection_card_shadow_offset_y");
  p.collection_card_shadow_opacity = r.required<render_wire::value::Number>("collection_card_shadow_opacity");
  p.collection_card_shadow_radius = r.required<render_wire::value::Number>("collection_card_shadow_radius");
  p.collection_card_subtitle_size = r.required<render_wire::value::Number>("collection_card_subtitle_size");
  p.collection_card_subtitle_tracking = r.required<render_wire::value::Number>("collection_card_subtitle_tracking");
  p.collection_card_text_size = r.required<render_wire::value::Number>("collection_card_text_size");
  p.collection_card_title_size = r.required<render_wire::value::Number>("collection_card_title_size");
  p.collection_card_title_tracking = r.required<render_wire::value::Number>("collection_card_title_tracking");
  p.collection_card_value_size = r.required<render_wire::value::Number>("collection_card_value_size");
  p.collection_carousel_card_gap = r.required<render_wire::value::Number>("collection_carousel_card_gap");
  p.collection_carousel_dot_active_width = r.required<render_wire::value::Number>("collection_carousel_dot_active_width");
  p.collection_carousel_dot_gap = r.required<render_wire::value::Number>("collection_carousel_dot_gap");
  p.collection_carousel_dot_size = r.required<render_wire::value::Number>("collection_carousel_dot_size");
  p.collection_carousel_dots_gap = r.required<render_wire::value::Number>("collection_carousel_dots_gap");
  p.collection_chip_gap = r.required<render_wire::value::Number>("collection_chip_gap");
  p.collection_chip_inner_gap = r.required<render_wire::value::Number>("collection_chip_inner_gap");
  p.collection_chip_padding_horizontal = r.required<render_wire::value::Number>("collection_chip_padding_horizontal");
  p.collection_chip_padding_vertical = r.required<render_wire::value::Number>("collection_chip_padding_vertical");
  p.collection_chip_size = r.required<render_wire::value::Number>("collection_chip_size");
  p.collection_gap = r.required<render_wire::value::Number>("collection_gap");
  p.collection_grid_columns = r.required<render_wire::value::Number>("collection_grid_columns");
  p.collection_grid_compact_columns = r.required<render_wire::value::Number>("collection_grid_compact_columns");
  p.collection_grid_compact_gap = r.required<render_wire::value::Number>("collection_grid_compact_gap");
  p.collection_grid_gap = r.required<render_wire::value::Number>("collection_grid_gap");
  p.collection_list_gap = r.required<render_wire::value::Number>("collection_list_gap");
  p.collection_rail_card_width = r.required<render_wire::value::Number>("collection_rail_card_width");
  p.collection_rail_overline_size = r.required<render_wire::value::Number>("collection_rail_overline_size");
  p.collection_rail_picture_height = r.required<render_wire::value::Number>("collection_rail_picture_height");
  p.collection_rail_picture_inset = r.required<render_wire::value::Number>("collection_rail_picture_inset");
  p.collection_rail_shadow_offset_y = r.required<render_wire::value::Number>("collection_rail_shadow_offset_y");
  p.collection_rail_shadow_opacity = r.required<render_wire::value::Number>("collection_rail_shadow_opacity");
  p.collection_rail_shadow_radius = r.required<render_wire::value::Number>("collection_rail_shadow_radius");
  p.collection_rail_text_gap = r.required<render_wire::value::Number>("collection_rail_text_gap");
  p.collection_rail_text_opacity = r.required<render_wire::value::Number>("collection_rail_text_opacity");
  p.collection_rail_text_padding_bottom = r.required<render_wire::value::Number>("collection_rail_text_padding_bottom");
  p.collection_rail_text_padding_horizontal = r.required<render_wire::value::Number>("collection_rail_text_padding_horizontal");
  p.collection_rail_text_padding_top = r.required<render_wire::value::Number>("collection_rail_text_padding_top");
  p.collection_rail_text_size = r.required<render_wire::value::Number>("collection_rail_text_size");
  p.collection_rail_text_tracking = r.required<render_wire::value::Number>("collection_rail_text_tracking");
  p.collection_rail_title_size = r.required<render_wire::value::Number>("collection_rail_title_size");
  p.collection_rail_title_tracking = r.required<render_wire::value::Number>("collection_rail_title_tracking");
  p.collection_row_badge_padding_horizontal = r.required<render_wire::value::Number>("collection_row_badge_padding_horizontal");
  p.collection_row_badge_padding_vertical = r.required<render_wire::value::Number>("collection_row_badge_padding_vertical");
  p.collection_row_badge_size = r.required<render_wire::value::Number>("collection_row_badge_size");
  p.collection_row_badge_tracking = r.required<render_wire::value::Number>("collection_row_badge_tracking");
  p.collection_row_bar_height = r.required<render_wire::value::Number>("collection_row_bar_height");
  p.collection_row_bar_top = r.required<render_wire::value::Number>("collection_row_bar_top");
  p.collection_row_done_opacity = r.required<render_wire::value::Number>("collection_row_done_opacity");
  p.collection_row_end_size = r.required<render_wire::value::Number>("collection_row_end_size");
  p.collection_row_gap = r.required<render_wire::value::Number>("collection_row_gap");
  p.collection_row_icon_size = r.required<render_wire::value::Number>("collection_row_icon_size");
  p.collection_row_lead_gap = r.required<render_wire::value::Number>("collection_row_lead_gap");
  p.collection_row_lead_mark_size = r.required<render_wire::value::Number>("collection_row_lead_mark_size");
  p.collection_row_lead_shade_opacity = r.required<render_wire::value::Number>("collection_row_lead_shade_opacity");
  p.collection_row_lead_size = r.required<render_wire::value::Number>("collection_row_lead_size");
  p.collection_row_min_height = r.required<render_wire::value::Number>("collection_row_min_height");
  p.collection_row_overline_size = r.required<render_wire::value::Number>("collection_row_overline_size");
  p.collection_row_padding_leading = r.required<render_wire::value::Number>("collection_row_padding_leading");
  p.collection_row_padding_trailing = r.required<render_wire::value::Number>("collection_row_padding_trailing");
  p.collection_row_padding_vertical = r.required<render_wire::value::Number>("collection_row_padding_vertical");
  p.collection_row_rank_padding_horizontal = r.required<render_wire::value::Number>("collection_row_rank_padding_horizontal");
  p.collection_row_rank_padding_vertical = r.required<render_wire::value::Number>("collection_row_rank_padding_vertical");
  p.collection_row_rank_size = r.required<render_wire::value::Number>("collection_row_rank_size");
  p.collection_row_subline_gap = r.required<render_wire::value::Number>("collection_row_subline_gap");
  p.collection_row_subline_opacity = r.required<render_wire::value::Number>("collection_row_subline_opacity");
  p.collection_row_subline_size = r.required<render_wire::value::Number>("collection_row_subline_size");
  p.collection_row_text_gap = r.required<render_wire::value::Number>("collection_row_text_gap");
  p.collection_row_text_inset = r.required<render_wire::value::Number>("collection_row_text_inset");
  p.collection_row_title_size = r.required<render_wire::value::Number>("collection_row_title_size");
  p.collection_row_trailing_gap = r.required<render_wire::value::Number>("collection_row_trailing_gap");
  p.collection_row_value_size = r.required<render_wire::value::Number>("collection_row_value_size");
  p.collection_sequence_card_gap = r.required<render_wire::value::Number>("collection_sequence_card_gap");
  p.collection_sequence_dot_size = r.required<render_wire::value::Number>("collection_sequence_dot_size");
  p.collection_sequence_dot_stroke_width = r.required<render_wire::value::Number>("collection_sequence_dot_stroke_width");
  p.collection_sequence_gap = r.required<render_wire::value::Number>("collection_sequence_gap");
  p.collection_sequence_link_height = r.required<render_wire::value::Number>("collection_sequence_link_height");
  p.collection_sequence_link_width = r.required<render_wire::value::Number>("collection_sequence_link_width");
  p.collection_sequence_step_gap = r.required<render_wire::value::Number>("collection_sequence_step_gap");
  p.collection_sequence_step_idle_opacity = r.required<render_wire::value::Number>("collection_sequence_step_idle_opacity");
  p.collection_sequence_step_inner_gap = r.required<render_wire::value::Number>("collection_sequence_step_inner_gap");
  p.collection_sequence_step_padding_horizontal = r.required<render_wire::value::Number>("collection_sequence_step_padding_horizontal");
  p.collection_sequence_step_padding_vertical = r.required<render_wire::value::Number>("collection_sequence_step_padding_vertical");
  p.collection_sequence_step_size = r.required<render_wire::value::Number>("collection_sequence_step_size");
  p.collection_sequence_step_tracking = r.required<render_wire::value::Number>("collection_sequence_step_tracking");
  p.collection_stat_caption_size = r.required<render_wire::value::Number>("collection_stat_caption_size");
  p.collection_stat_centered_value_size = r.required<render_wire::value::Number>("collection_stat_centered_value_size");
  p.collection_stat_gap = r.required<render_wire::value::Number>("collection_stat_gap");
  p.collection_stat_gauge_gap = r.required<render_wire::value::Number>("collection_stat_gauge_gap");
  p.collection_stat_height = r.required<render_wire::value::Number>("collection_stat_height");
  p.collection_stat_leading_share = r.required<render_wire::value::Number>("collection_stat_leading_share");
  p.collection_stat_leading_value_size = r.required<render_wire::value::Number>("collection_stat_leading_value_size");
  p.collection_stat_leading_width = r.required<render_wire::value::Number>("collection_stat_leading_width");
  p.collection_stat_padding = r.required<render_wire::value::Number>("collection_stat_padding");
  p.collection_stat_secondary_strong_opacity = r.required<render_wire::value::Number>("collection_stat_secondary_strong_opacity");
  p.collection_stat_text_gap = r.required<render_wire::value::Number>("collection_stat_text_gap");
  p.collection_stat_trailing_share = r.required<render_wire::value::Number>("collection_stat_trailing_share");
  p.collection_stat_trailing_width = r.required<render_wire::value::Number>("collection_stat_trailing_width");
  p.collection_stat_value_floor = r.required<render_wire::value::Number>("collection_stat_value_floor");
  p.collection_tile_bar_gap = r.required<render_wire::value::Number>("collection_tile_bar_gap");
  p.collection_tile_caption_size = r.required<render_wire::value::Number>("collection_tile_caption_size");
  p.collection_tile_compact_padding = r.required<render_wire::value::Number>("collection_tile_compact_padding");
  p.collection_tile_compact_value_size = r.required<render_wire::value::Number>("collection_tile_compact_value_size");
  p.collection_tile_gap = r.required<render_wire::value::Number>("collection_tile_gap");
  p.collection_tile_icon_size = r.required<render_wire::value::Number>("collection_tile_icon_size");
  p.collection_tile_overline_size = r.required<render_wire::value::Number>("collection_tile_overline_size");
  p.collection_tile_padding = r.required<render_wire::value::Number>("collection_tile_padding");
  p.collection_tile_percent_size = r.required<render_wire::value::Number>("collection_tile_percent_size");
  p.collection_tile_picture_size = r.required<render_wire::value::Number>("collection_tile_picture_size");
  p.collection_tile_secondary_strong_opacity = r.required<render_wire::value::Number>("collection_tile_secondary_strong_opacity");
  p.collection_tile_subtitle_size = r.required<render_wire::value::Number>("collection_tile_subtitle_size");
  p.collection_tile_text_size = r.required<render_wire::value::Number>("collection_tile_text_size");
  p.collection_tile_title_size = r.required<render_wire::value::Number>("collection_tile_title_size");
  p.collection_tile_title_tracking = r.required<render_wire::value::Number>("collection_tile_title_tracking");
  p.collection_tile_value_gap = r.required<render_wire::value::Number>("collection_tile_value_gap");
  p.collection_tile_value_size = r.required<render_wire::value::Number>("collection_tile_value_size");
  p.collection_versus_gap = r.required<render_wire::value::Number>("collection_versus_gap");
  p.collection_versus_icon_size = r.required<render_wire::value::Number>("collection_versus_icon_size");
  p.collection_versus_mark_size = r.required<render_wire::value::Number>("collection_versus_mark_size");
  p.collection_versus_padding = r.required<render_wire::value::Number>("collection_versus_padding");
  p.collection_versus_picture_size = r.required<render_wire::value::Number>("collection_versus_picture_size");
  p.collection_versus_secondary_strong_opacity = r.required<render_wire::value::Number>("collection_versus_secondary_strong_opacity");
  p.collection_versus_side_gap = r.required<render_wire::value::Number>("collection_versus_side_gap");
  p.collection_versus_subtitle_size = r.required<render_wire::value::Number>("collection_versus_subtitle_size");
  p.collection_versus_title_size = r.required<render_wire::value::Number>("collection_versus_title_size");
  p.collection_versus_value_size = r.required<render_wire::value::Number>("collection_versus_value_size");
  p.control_checkbox_box_size = r.required<render_wire::value::Number>("control_checkbox_box_size");
  p.control_checkbox_size = r.required<render_wire::value::Number>("control_checkbox_size");
  p.control_checkbox_stroke_width = r.required<render_wire::value::Number>("control_checkbox_stroke_width");
  p.control_choice_gap = r.required<render_wire::value::Number>("control_choice_gap");
  p.control_choice_padding_horizontal = r.required<render_wire::value::Number>("control_choice_padding_horizontal");
  p.control_choice_padding_vertical = r.required<render_wire::value::Number>("control_choice_padding_vertical");
  p.control_choice_size = r.required<render_wire::value::Number>("control_choice_size");
  p.control_choice_tracking = r.required<render_wire::value::Number>("control_choice_tracking");
  p.control_path = r.optional<render_wire::value::String>("control_path");
  p.control_rating_gap = r.required<render_wire::value::Number>("control_rating_gap");
  p.control_rating_star_points = r.required<render_wire::value::NumberArray>("control_rating_star_points");
  p.control_rating_star_size = r.required<render_wire::value::Number>("control_rating_star_size");
  p.control_stepper_button_size = r.required<render_wire::value::Number>("control_stepper_button_size");
  p.control_stepper_gap = r.required<render_wire::value::Number>("control_stepper_gap");
  p.control_stepper_glyph_size = r.required<render_wire::value::Number>("control_stepper_glyph_size");
  p.control_stepper_min_width = r.required<render_wire::value::Number>("control_stepper_min_width");
  p.control_stepper_size = r.required<render_wire::value::Number>("control_stepper_size");
  p.control_stepper_tracking = r.required<render_wire::value::Number>("control_stepper_tracking");
  p.control_values = r.optional<render_wire::value::Json>("control_values");
  p.dot_empty = r.required<render_wire::value::Color>("dot_empty");
  p.faint_ink = r.required<render_wire::value::Color>("faint_ink");
  p.figure_caption_size = r.required<render_wire::value::Number>("figure_caption_size");
  p.figure_caption_tracking = r.required<render_wire::value::Number>("figure_caption_tracking");
  p.figure_gap = r.required<render_wire::value::Number>("figure_gap");
  p.figure_picture_ratio = r.required<render_wire::value::Number>("figure_picture_ratio");
  p.fine_print = r.required<render_wire::value::Color>("fine_print");
  p.fine_print_line_spacing = r.required<render_wire::value::Number>("fine_print_line_spacing");
  p.fine_print_size = r.required<render_wire::value::Number>("fine_print_size");
  p.gap_list = r.required<render_wire::value::Number>("gap_list");
  p.gap_section = r.required<render_wire::value::Number>("gap_section");
  p.glass_card = r.required<render_wire::value::Color>("glass_card");
  p.header_gap = r.required<render_wire::value::Number>("header_gap");
  p.header_trailing_gap = r.required<render_wire::value::Number>("header_trailing_gap");
  p.heading_size = r.required<render_wire::value::Number>("heading_size");
  p.heading_tracking = r.required<render_wire::value::Number>("heading_tracking");
  p.hero_action_fill_opacity = r.required<render_wire::value::Number>("hero_action_fill_opacity");
  p.hero_action_inset = r.required<render_wire::value::Number>("hero_action_inset");
  p.hero_action_padding_horizontal = r.required<render_wire::value::Number>("hero_action_padding_horizontal");
  p.hero_action_padding_vertical = r.required<render_wire::value::Number>("hero_action_padding_vertical");
  p.hero_action_radius = r.required<render_wire::value::Number>("hero_action_radius");
  p.hero_action_size = r.required<render_wire::value::Number>("hero_action_size");
  p.hero_badge_fill_opacity = r.required<render_wire::value::Number>("hero_badge_fill_opacity");
  p.hero_badge_padding_horizontal = r.required<render_wire::value::Number>("hero_badge_padding_horizontal");
  p.hero_badge_padding_vertical = r.required<render_wire::value::Number>("hero_badge_padding_vertical");
  p.hero_badge_radius = r.required<render_wire::value::Number>("hero_badge_radius");
  p.hero_badge_size = r.required<render_wire::value::Number>("hero_badge_size");
  p.hero_badge_tracking = r.required<render_wire::value::Number>("hero_badge_tracking");
  p.hero_bar_height = r.required<render_wire::value::Number>("hero_bar_height");
  p.hero_bar_track_opacity = r.required<render_wire::value::Number>("hero_bar_track_opacity");
  p.hero_base = r.required<render_wire::value::Color>("hero_base");
  p.hero_gap = r.required<render_wire::value::Number>("hero_gap");
  p.hero_heading_gap = r.required<render_wire::value::Number>("hero_heading_gap");
  p.hero_lead_bar_gap = r.required<render_wire::value::Number>("hero_lead_bar_gap");
  p.hero_lead_bar_size = r.required<render_wire::value::Number>("hero_lead_bar_size");
  p.hero_lead_bar_tracking = r.required<render_wire::value::Number>("hero_lead_bar_tracking");
  p.hero_lead_gap = r.required<render_wire::value::Number>("hero_lead_gap");
  p.hero_lead_label_opacity = r.required<render_wire::value::Number>("hero_lead_label_opacity");
  p.hero_lead_label_size = r.required<render_wire::value::Number>("hero_lead_label_size");
  p.hero_lead_label_tracking = r.required<render_wire::value::Number>("hero_lead_label_tracking");
  p.hero_lead_unit_gap = r.required<render_wire::value::Number>("hero_lead_unit_gap");
  p.hero_lead_unit_opacity = r.required<render_wire::value::Number>("hero_lead_unit_opacity");
  p.hero_lead_unit_size = r.required<render_wire::value::Number>("hero_lead_unit_size");
  p.hero_lead_value_size = r.required<render_wire::value::Number>("hero_lead_value_size");
  p.hero_lead_value_tracking = r.required<render_wire::value::Number>("hero_lead_value_tracking");
  p.hero_min_height = r.required<render_wire::value::Number>("hero_min_height");
  p.hero_padding = r.required<render_wire::value::Number>("hero_padding");
  p.hero_parallax = r.optional<render_wire::value::Bool>("hero_parallax");
  p.hero_row_bar_gap = r.required<render_wire::value::Number>("hero_row_bar_gap");
  p.hero_row_label_opacity = r.required<render_wire::value::Number>("hero_row_label_opacity");
  p.hero_row_label_size = r.required<render_wire::value::Number>("hero_row_label_size");
  p.hero_row_label_tracking = r.required<render_wire::value::Number>("hero_row_label_tracking");
  p.hero_row_percent_size = r.required<render_wire::value::Number>("hero_row_percent_size");
  p.hero_row_percent_tracking = r.required<render_wire::value::Number>("hero_row_percent_tracking");
  p.hero_row_value_size = r.required<render_wire::value::Number>("hero_row_value_size");
  p.hero_shade_top_opacity = r.required<render_wire::value::Number>("hero_shade_top_opacity");
  p.hero_stats_gap = r.required<render_wire::value::Number>("hero_stats_gap");
  p.hero_subtitle_opacity = r.required<render_wire::value::Number>("hero_subtitle_opacity");
  p.hero_subtitle_size = r.required<render_wire::value::Number>("hero_subtitle_size");
  p.hero_subtitle_tracking = r.required<render_wire::value::Number>("hero_subtitle_tracking");
  p.hero_title_size = r.required<render_wire::value::Number>("hero_title_size");
  p.hero_title_tracking = r.required<render_wire::value::Number>("hero_title_tracking");
  p.icon_dot = r.required<render_wire::value::Color>("icon_dot");
  p.icon_dot_ratio = r.required<render_wire::value::Number>("icon_dot_ratio");
  p.ink = r.required<render_wire::value::Color>("ink");
  p.ink_deep = r.required<render_wire::value::Color>("ink_deep");
  p.ink_on_dark = r.required<render_wire::value::Color>("ink_on_dark");
  p.ink_rail = r.required<render_wire::value::Color>("ink_rail");
  p.ink_soft = r.required<render_wire::value::Color>("ink_soft");
  p.item_bar_height = r.required<render_wire::value::Number>("item_bar_height");
  p.item_bar_track_strong_opacity = r.required<render_wire::value::Number>("item_bar_track_strong_opacity");
  p.item_button_gap = r.required<render_wire::value::Number>("item_button_gap");
  p.item_button_height = r.required<render_wire::value::Number>("item_button_height");
  p.item_button_padding_horizontal = r.required<render_wire::value::Number>("item_button_padding_horizontal");
  p.item_button_size = r.required<render_wire::value::Number>("item_button_size");
  p.item_button_strong_fill_opacity = r.required<render_wire::value::Number>("item_button_strong_fill_opacity");
  p.item_meta_size = r.required<render_wire::value::Number>("item_meta_size");
  p.item_meta_strong_opacity = r.required<render_wire::value::Number>("item_meta_strong_opacity");
  p.item_text_line_spacing = r.required<render_wire::value::Number>("item_text_line_spacing");
  p.list_item_gap = r.required<render_wire::value::Number>("list_item_gap");
  p.muted = r.required<render_wire::value::Color>("muted");
  p.muted_body = r.required<render_wire::value::Color>("muted_body");
  p.muted_tile = r.required<render_wire::value::Color>("muted_tile");
  p.press = r.required<render_wire::value::Press>("press");
  p.prose_gap = r.required<render_wire::value::Number>("prose_gap");
  p.radius_aside = r.required<render_wire::value::Number>("radius_aside");
  p.radius_block = r.required<render_wire::value::Number>("radius_block");
  p.radius_card = r.required<render_wire::value::Number>("radius_card");
  p.radius_chart = r.required<render_wire::value::Number>("radius_chart");
  p.radius_collection_card = r.required<render_wire::value::Number>("radius_collection_card");
  p.radius_collection_card_badge = r.required<render_wire::value::Number>("radius_collection_card_badge");
  p.radius_collection_card_picture = r.required<render_wire::value::Number>("radius_collection_card_picture");
  p.radius_collection_rail_picture_bottom = r.required<render_wire::value::Number>("radius_collection_rail_picture_bottom");
  p.radius_collection_rail_picture_top = r.required<render_wire::value::Number>("radius_collection_rail_picture_top");
  p.radius_collection_tile_picture = r.required<render_wire::value::Number>("radius_collection_tile_picture");
  p.radius_pill = r.required<render_wire::value::Number>("radius_pill");
  p.radius_sheet = r.required<render_wire::value::Number>("radius_sheet");
  p.radius_tile = r.required<render_wire::value::Number>("radius_tile");
  p.rail_picture = r.required<render_wire::value::Color>("rail_picture");
  p.rank_chip_padding_horizontal = r.required<render_wire::value::Number>("rank_chip_padding_horizontal");
  p.rank_chip_padding_vertical = r.required<render_wire::value::Number>("rank_chip_padding_vertical");
  p.rank_chip_size = r.required<render_wire::value::Number>("rank_chip_size");
  p.rank_chip_strong_fill_opacity = r.required<render_wire::value::Number>("rank_chip_strong_fill_opacity");
  p.ring_gauge_size = r.required<render_wire::value::Number>("ring_gauge_size");
  p.ring_gauge_stroke_width = r.required<render_wire::value::Number>("ring_gauge_stroke_width");
  p.scale_dot_empty_strong_opacity = r.required<render_wire::value::Number>("scale_dot_empty_strong_opacity");
  p.scale_dot_gap = r.required<render_wire::value::Number>("scale_dot_gap");
  p.scale_dot_size = r.required<render_wire::value::Number>("scale_dot_size");
  p.scale_label_gap = r.required<render_wire::value::Number>("scale_label_gap");
  p.scale_label_size = r.required<render_wire::value::Number>("scale_label_size");
  p.scale_label_strong_opacity = r.required<render_wire::value::Number>("scale_label_strong_opacity");
  p.scale_label_tracking = r.required<render_wire::value::Number>("scale_label_tracking");
  p.scale_label_width = r.required<render_wire::value::Number>("scale_label_width");
  p.scale_row_gap = r.required<render_wire::value::Number>("scale_row_gap");
  p.shade = r.required<render_wire::value::Color>("shade");
  p.shadow_card = r.required<render_wire::value::Shadow>("shadow_card");
  p.star_empty = r.required<render_wire::value::Color>("star_empty");
  p.status_box_size = r.required<render_wire::value::Number>("status_box_size");
  p.status_dot_size = r.required<render_wire::value::Number>("status_dot_size");
  p.strong_callout_gap = r.required<render_wire::value::Number>("strong_callout_gap");
  p.strong_callout_line_spacing = r.required<render_wire::value::Number>("strong_callout_line_spacing");
  p.strong_callout_padding = r.required<render_wire::value::Number>("strong_callout_padding");
  p.strong_callout_size = r.required<render_wire::value::Number>("strong_callout_size");
  p.strong_label = r.required<render_wire::value::Color>("strong_label");
  p.strong_surface = r.required<render_wire::value::Color>("strong_surface");
  p.surface_card = r.required<render_wire::value::Color>("surface_card");
  p.surface_fill_faint = r.required<render_wire::value::Color>("surface_fill_faint");
  p.surface_fill_soft = r.required<render_wire::value::Color>("surface_fill_soft");
  p.table_border = r.required<render_wire::value::Color>("table_border");
  p.table_border_width = r.required<render_wire::value::Number>("table_border_width");
  p.table_cell_gap = r.required<render_wire::value::Number>("table_cell_gap");
  p.table_cell_line_spacing = r.required<render_wire::value::Number>("table_cell_line_spacing");
  p.table_cell_size = r.required<render_wire::value::Number>("table_cell_size");
  p.table_header_size = r.required<render_wire::value::Number>("table_header_size");
  p.table_padding_horizontal = r.required<render_wire::value::Number>("table_padding_horizontal");
  p.table_padding_vertical = r.required<render_wire::value::Number>("table_padding_vertical");
  p.table_row_padding_vertical = r.required<render_wire::value::Number>("table_row_padding_vertical");
  p.table_rule = r.required<render_wire::value::Color>("table_rule");
  p.table_rule_width = r.required<render_wire::value::Number>("table_rule_width");
  p.table_title_gap = r.required<render_wire::value::Number>("table_title_gap");
  p.tap_arrow_head_points = r.required<render_wire::value::NumberArray>("tap_arrow_head_points");
  p.tap_arrow_shaft_points = r.required<render_wire::value::NumberArray>("tap_arrow_shaft_points");
  p.tap_arrow_size = r.required<render_wire::value::Number>("tap_arrow_size");
  p.tap_arrow_stroke_width = r.required<render_wire::value::Number>("tap_arrow_stroke_width");
  p.tap_glyph_head_points = r.required<render_wire::value::NumberArray>("tap_glyph_head_points");
  p.tap_glyph_shaft_points = r.required<render_wire::value::NumberArray>("tap_glyph_shaft_points");
  p.tap_glyph_size = r.required<render_wire::value::Number>("tap_glyph_size");
  p.tap_glyph_stroke_width = r.required<render_wire::value::Number>("tap_glyph_stroke_width");
  p.text_disabled = r.required<render_wire::value::Color>("text_disabled");
  p.text_inverse = r.required<render_wire::value::Color>("text_inverse");
  p.text_primary = r.required<render_wire::value::Color>("text_primary");
  p.text_secondary = r.required<render_wire::value::Color>("text_secondary");
  p.title_size = r.required<render_wire::value::Number>("title_size");
  p.title_tracking = r.required<render_wire::value::Number>("title_tracking");
  p.track = r.required<render_wire::value::Color>("track");
  p.value_unit_gap = r.required<render_wire::value::Number>("value_unit_gap");
  p.value_unit_opacity = r.required<render_wire::value::Number>("value_unit_opacity");
  p.value_unit_ratio = r.required<render_wire::value::Number>("value_unit_ratio");
  return p;
}

}  // namespace

std::shared_ptr<const AtomProps> read_props_of(AtomName atom, const AtomPropReader& reader) {
  switch (atom) {
    case AtomName::AgentPage: return make(atom, read_agent_page(reader));
    case AtomName::AttachedList: return make(atom, read_attached_list(reader));
    case AtomName::AudioSpectrum: return make(atom, read_audio_spectrum(reader));
    case AtomName::Avatar: return make(atom, read_avatar(reader));
    case AtomName::BrowserLiveView: return make(atom, read_browser_live_view(reader));
    case AtomName::BubblesCalendar: return make(atom, read_bubbles_calendar(reader));
    case AtomName::Button: return make(atom, read_button(reader));
    case AtomName::CenteredColumn: return make(atom, read_centered_column(reader));
    case AtomName::ChatRoom: return make(atom, read_chat_room(reader));
    case AtomName::ChatSearchCalendar: return make(atom, read_chat_search_calendar(reader));
    case AtomName::CopyButton: return make(atom, read_copy_button(reader));
    case AtomName::EmbeddedScreen: return make(atom, read_embedded_screen(reader));
    case AtomName::Flow: return make(atom, read_flow(reader));
    case AtomName::Grid: return make(atom, read_grid(reader));
    case AtomName::HtmlArtifact: return make(atom, read_html_artifact(reader));
    case AtomName::Image: return make(atom, read_image(reader));
    case AtomName::LongPressMenu: return make(atom, read_long_press_menu(reader));
    case AtomName::NestedNav: return make(atom, read_nested_nav(reader));
    case AtomName::PasteButton: return make(atom, read_paste_button(reader));
    case AtomName::Popover: return make(atom, read_popover(reader));
    case AtomName::ProgressSpinner: return make(atom, read_progress_spinner(reader));
    case AtomName::ProgressiveBlur: return make(atom, read_progressive_blur(reader));
    case AtomName::ProtectedPanel: return make(atom, read_protected_panel(reader));
    case AtomName::QrCode: return make(atom, read_qr_code(reader));
    case AtomName::ReorderStack: return make(atom, read_reorder_stack(reader));
    case AtomName::Screen: return make(atom, read_screen(reader));
    case AtomName::Scroll: return make(atom, read_scroll(reader));
    case AtomName::Shape: return make(atom, read_shape(reader));
    case AtomName::Slider: return make(atom, read_slider(reader));
    case AtomName::Spacer: return make(atom, read_spacer(reader));
    case AtomName::Stack: return make(atom, read_stack(reader));
    case AtomName::SystemCover: return make(atom, read_system_cover(reader));
    case AtomName::SystemMenu: return make(atom, read_system_menu(reader));
    case AtomName::SystemSheet: return make(atom, read_system_sheet(reader));
    case AtomName::TapMenu: return make(atom, read_tap_menu(reader));
    case AtomName::Text: return make(atom, read_text(reader));
    case AtomName::TextInput: return make(atom, read_text_input(reader));
    case AtomName::Toggle: return make(atom, read_toggle(reader));
    case AtomName::Vesk: return make(atom, read_vesk(reader));
    case AtomName::VideoSequence: return make(atom, read_video_sequence(reader));
    case AtomName::WidgetExecutor: return make(atom, read_widget_executor(reader));
  }
  program_fault("read_props_of", "an atom without a props class");
}

}  // namespace tavrin::desktop::render_tree
