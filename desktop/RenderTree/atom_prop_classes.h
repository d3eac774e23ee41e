#pragma once

// The typed props of every atom: one record class per atom, one member per
// prop in the order the props are read (the ascending order of their keys).
// An optional prop is absent when its key is; a required one is a plain value.
// Enumerations are numbered in the ascending order of their wire names.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/RenderTree/atom_props_base.h"

namespace tavrin::desktop::render_tree {


struct StackProps final : AtomProps {
  enum class AlignValue : std::uint8_t { Bottom, BottomLeading, BottomTrailing, Center, Leading, Top, TopLeading, TopTrailing, Trailing };
  enum class AxisValue : std::uint8_t { H, V, Z };
  std::optional<bool> accessibility_hidden;  // hides the stack from assistive technology
  std::optional<std::string> accessibility_label;  // label read by assistive technology
  std::optional<bool> accessibility_selected;  // the stack is announced as selected
  std::optional<std::string> accessibility_value;  // value read by assistive technology
  std::optional<AlignValue> align;  // alignment of the children
  std::optional<std::string> anchor;  // an anchor name
  AxisValue axis{};  // the stacking axis
  std::optional<bool> lazy;  // flag: the stack is lazy
  std::optional<bool> press_surface;  // flag: the stack is a press surface
  std::optional<double> spacing;  // gap between neighbouring children
  std::optional<bool> sticky;  // flag: the stack is sticky
};

struct GridProps final : AtomProps {
  enum class AlignValue : std::uint8_t { Leading, Trailing };
  std::optional<AlignValue> align;  // horizontal alignment of the cells
  std::optional<double> column_spacing;  // gap between columns
  double columns{};  // number of columns
  std::optional<double> row_spacing;  // gap between rows
};

struct FlowProps final : AtomProps {
  std::optional<double> spacing;  // gap between neighbouring children
};

struct ScrollProps final : AtomProps {
  enum class AxisValue : std::uint8_t { H, V };
  std::optional<AxisValue> axis;  // scrolling axis
  std::optional<double> bottom_fade;  // length of the fade at the bottom edge
  std::optional<bool> bounce;  // flag: the scroll area bounces
  std::optional<render_wire::JsonValue> hide_local;  // the value the core sends for the local bound to this key
  std::optional<bool> indicators;  // flag: scroll indicators are shown
  std::optional<render_wire::JsonValue> offset_local;  // the value the core sends for the local bound to this key
  std::optional<bool> pin_bottom;  // flag: the content is pinned to the bottom
  std::optional<double> pin_slack;  // slack of the bottom pin (a length)
  std::optional<render_wire::RenderCurve> scroll_to_motion;  // the motion of scrolls that the core asks for
  std::optional<double> top_fade;  // length of the fade at the top edge
};

struct SpacerProps final : AtomProps {
  std::optional<double> min_length;  // least length along the parent's axis
  std::optional<double> weight;  // weight of the spacer in the free space
};

struct CenteredColumnProps final : AtomProps {
  std::optional<double> bottom_inset;  // inset at the bottom
  std::optional<double> center_offset;  // offset from the center
  std::optional<double> column_height;  // height of the column
  std::optional<render_wire::RenderNodeId> footer;  // id of the footer node held in the prop
  std::optional<double> gap;
  std::optional<render_wire::RenderNodeId> header;  // id of the header node held in the prop
  std::optional<double> min_gap;  // least gap
  std::optional<double> narrow_top_limit;  // top limit in narrow windows
  std::optional<double> side_clearance;  // clearance at the sides
  std::optional<double> top_limit;
};

struct ScreenProps final : AtomProps {
  std::optional<render_wire::RenderNodeId> footer_scrim;  // the footer scrim
  std::optional<render_wire::RenderNodeId> header;  // the header
  std::optional<render_wire::RenderNodeId> modal_head;  // the head shown when the screen is modal
  std::optional<render_wire::RenderNodeId> pane_head;  // the head shown when the screen stands in a pane
};

struct EmbeddedScreenProps final : AtomProps {
  std::optional<double> instance;  // the screen instance shown inside, as a number
};

struct NestedNavProps final : AtomProps {
  render_wire::RenderDestinations destinations{};
};

struct ReorderStackProps final : AtomProps {
  render_wire::JsonValue after_id_local{};  // the value the core sends for the local bound to this key
  double lifted_corner_radius{};  // corner radius of a lifted row
  render_wire::RenderColor lifted_fill{};  // fill of a lifted row
  std::vector<render_wire::RenderShadowLayer> lifted_shadow{};  // shadow layers of a lifted row
  std::optional<double> locked_leading;  // the locked leading extent (a number)
  render_wire::JsonValue moved_id_local{};  // the value the core sends for the local bound to this key
};

struct PopoverProps final : AtomProps {
  std::optional<render_wire::RenderNodeId> content;  // id of the node shown in the popover
  // the value the core sends for the local bound to this key (the popover's presentation)
  render_wire::JsonValue presented_local{};
};

struct AttachedListProps final : AtomProps {
  std::optional<render_wire::RenderNodeId> content;  // id of the node of the list
  std::string presented_key{};  // the presented key (a text)
  render_wire::JsonValue presented_key_local{};  // the value the core sends for the local bound to this key
};

struct ProgressiveBlurProps final : AtomProps {
  std::optional<double> constant_until;  // length over which the blur stays constant
  std::optional<double> max_radius;  // greatest blur radius
};

struct SystemCoverProps final : AtomProps {
  std::optional<bool> when;  // whether the cover is shown
};

struct SystemSheetProps final : AtomProps {
};

struct TextProps final : AtomProps {
  std::optional<bool> accessibility_announce;  // flag: the text is announced to assistive technology
  std::optional<std::string> content;  // the plain text
  std::optional<render_wire::RenderFormat> format;
  std::optional<double> line_limit;  // greatest number of lines
  std::optional<std::string> more_label;  // the more-label text
  std::optional<bool> numeric_transition;  // flag: numeric transition
  std::optional<std::vector<render_wire::RenderTextRun>> runs;
};

struct TextInputProps final : AtomProps {
  enum class AxisValue : std::uint8_t { H, V };
  enum class BlockedWordsFieldValue : std::uint8_t { Bio, Handle, Link, Name };
  enum class CapitalizationValue : std::uint8_t { Characters };
  enum class CharsetValue : std::uint8_t { Alphanumeric, Hex };
  enum class KeyboardValue : std::uint8_t { AsciiCapable, NumberPad, NumbersAndPunctuation, PhonePad };
  enum class ReturnKeyValue : std::uint8_t { Done };
  enum class ContentTypeValue : std::uint8_t { AddressCity, AddressState, CountryName, CreditCardExpiration, CreditCardExpirationMonth, CreditCardExpirationYear, CreditCardName, CreditCardNumber, CreditCardSecurityCode, Name, OneTimeCode, Password, PostalCode, RecoveryCode, SecretValue, StreetAddressLine1, StreetAddressLine2, TelephoneNumber, TotpSecret, Username };
  std::optional<std::string> accessibility_label;  // label for assistive technology
  std::optional<bool> autocorrect;  // flag: autocorrection
  std::optional<AxisValue> axis;  // axis of the field
  std::optional<BlockedWordsFieldValue> blocked_words_field;  // the blocked-words field
  std::optional<render_wire::JsonValue> blocked_words_local;  // the value the core sends for the local bound to this key
  std::optional<CapitalizationValue> capitalization;  // capitalization mode
  std::optional<bool> capitalize;  // flag: capitalize
  std::optional<CharsetValue> charset;  // the characters that the field takes
  std::optional<render_wire::JsonValue> contains_han_local;  // the value the core sends for the local bound to this key
  std::optional<ContentTypeValue> content_type;  // the content type
  std::optional<double> digit_group_size;  // size of a group of digits
  std::optional<std::string> digit_mask;  // the mask of a digit field
  std::optional<bool> disabled;  // flag: the field takes no input
  std::optional<double> filled_digits;  // number of digits filled
  std::optional<render_wire::JsonValue> focus_local;  // the value the core sends for the local bound to this key
  std::optional<bool> focus_on_mount;  // flag: the field takes the focus when it first stands
  std::optional<render_wire::RenderNodeId> input_panel;  // id of the node of the field's input panel
  std::optional<bool> input_panel_active;  // flag: the input panel is active
  std::optional<KeyboardValue> keyboard;  // the keyboard asked for
  std::optional<double> line_limit;  // greatest number of lines
  std::optional<double> max_digits;  // greatest number of digits
  std::optional<std::string> phone_region;  // region of a phone number field
  std::optional<std::string> placeholder;  // text shown while the field is empty
  std::optional<render_wire::RenderColor> placeholder_color;  // colour of the placeholder
  std::optional<double> placeholder_font_size;  // font size of the placeholder
  std::optional<ReturnKeyValue> return_key;  // the return key asked for
  std::optional<bool> reveal;  // flag: reveal
  std::optional<bool> secure;  // flag: secure entry
  std::optional<bool> secure_visible;  // flag: secure entry shown
  render_wire::RenderTextInputDisplay value_local{};
};

struct ButtonProps final : AtomProps {
  std::optional<bool> accessibility_hidden;  // see above
  std::optional<std::string> accessibility_label;  // see above
  std::optional<bool> accessibility_selected;  // see above
  std::optional<std::string> accessibility_value;  // see above
  std::optional<std::string> confirm_cancel_label;  // cancel label of the confirmation asked before the press acts
  std::optional<bool> confirm_destructive;  // flag: the confirmed action is destructive
  std::optional<std::string> confirm_label;  // confirm label of that confirmation
  std::optional<std::string> confirm_message;  // message of that confirmation
  std::optional<std::string> confirm_title;  // title of that confirmation
  std::optional<bool> default_action;  // flag: the button is the default action
  std::optional<bool> disabled;  // flag: the button takes no press
  std::optional<HapticValue> haptic;
  std::optional<render_wire::RenderPress> press;
};

struct ToggleProps final : AtomProps {
  std::optional<bool> haptic;  // flag: a change plays a haptic (a boolean here, not the haptic enumeration)
  render_wire::RenderColor knob{};  // colour of the knob
  std::optional<render_wire::RenderNodeId> label;  // id of the node of the label
  render_wire::RenderColor track_off{};  // colour of the track when off
  render_wire::RenderColor track_on{};  // colour of the track when on
  std::optional<bool> value;  // the shown state
  std::optional<render_wire::JsonValue> value_path;  // the value the core sends under this key (a write path)
};

struct SliderProps final : AtomProps {
  std::optional<double> dim_opacity;  // opacity while dimmed
  std::optional<bool> dimmed;  // flag: the slider is dimmed
  std::optional<render_wire::RenderColor> fill_color;  // fill colour
  std::optional<HapticValue> haptic;
  std::optional<render_wire::RenderColor> knob_border_color;  // colour of the knob's border
  std::optional<double> knob_border_width;  // width of the knob's border
  render_wire::RenderColor knob_color{};  // colour of the knob
  double knob_diameter{};  // diameter of the knob
  std::optional<bool> knob_glass;  // flag: glass knob
  std::optional<double> knob_height;  // height of the knob
  std::optional<std::vector<render_wire::RenderShadowLayer>> knob_shadow;  // shadow layers of the knob
  std::optional<double> knob_width;  // width of the knob
  std::optional<double> leading_inset;  // inset of the track at its leading end
  std::optional<double> max;  // greatest value
  std::optional<double> min;  // least value
  std::optional<std::vector<double>> stops;  // stop values
  std::optional<render_wire::RenderColor> tick_color;  // colour of a tick
  std::optional<render_wire::RenderColor> tick_fill_color;  // fill colour of a tick
  std::optional<double> tick_height;  // height of a tick
  std::optional<std::vector<double>> tick_values;  // the values at which ticks stand
  std::optional<double> tick_width;  // width of a tick
  render_wire::RenderColor track_color{};  // colour of the track
  double track_height{};  // height of the track
  std::optional<double> trailing_inset;  // inset of the track at its trailing end
  std::optional<double> value;  // the shown value
  render_wire::JsonValue value_local{};  // the value the core sends for the local bound to this key
};

struct CopyButtonProps final : AtomProps {
  std::optional<std::string> accessibility_label;  // see above
  std::optional<bool> disabled;  // flag: the button takes no press
  std::string text{};  // the text that a press copies
};

struct PasteButtonProps final : AtomProps {
  std::optional<std::string> accessibility_label;  // see above
  std::optional<bool> disabled;  // flag: the button takes no press
  std::string request_id{};  // the request id (a text)
  std::optional<render_wire::RenderColor> tint;  // tint of the button
};

struct LongPressMenuProps final : AtomProps {
  std::optional<std::string> accessibility_label;  // see above
  std::optional<bool> accessibility_selected;  // see above
  std::optional<std::string> accessibility_value;  // see above
  std::optional<HapticValue> haptic;
  std::optional<render_wire::RenderPress> press;  // the look and motion of a press (RenderPress)
  std::vector<render_wire::RenderMenuRow> rows{};
  std::optional<HapticValue> tap_haptic;  // haptic of a plain tap (same members)
};

struct TapMenuProps final : AtomProps {
  std::string accessibility_label{};  // label for assistive technology; required here, unlike every other class
  std::optional<HapticValue> haptic;
  std::optional<render_wire::RenderPress> press;  // the look and motion of a press
  std::vector<render_wire::RenderMenuRow> rows{};  // the rows of the menu
};

struct SystemMenuProps final : AtomProps {
  enum class AppearanceValue : std::uint8_t { Dark };
  std::optional<std::string> accessibility_label;  // see above
  std::optional<AppearanceValue> appearance;  // appearance of the menu
  std::optional<HapticValue> haptic;
  std::string icon_asset{};  // name of the icon's asset
  std::optional<double> icon_opacity;  // opacity of the icon
  std::optional<double> icon_size;  // size of the icon
  std::optional<render_wire::RenderColor> icon_tint;  // tint of the icon
  std::vector<render_wire::RenderMenuRow> rows{};  // the rows of the menu
};

struct ImageProps final : AtomProps {
  enum class FitValue : std::uint8_t { Fill, Fit, Stretch };
  std::optional<render_wire::RenderOffset> absolute_offset;  // offset of the picture (x, y)
  std::optional<std::string> accessibility_label;  // label read by assistive technology
  std::optional<render_wire::RenderCurve> arrive;  // the motion with which the picture arrives
  std::optional<std::string> asset;  // asset name of the picture
  std::optional<std::string> failure_system;  // system picture name for the failure case
  std::optional<render_wire::RenderColor> failure_tint;  // tint for the failure case
  std::optional<FitValue> fit;  // how the picture fits its frame
  std::optional<bool> mirror_x;  // flag: mirrored horizontally
  std::optional<double> rotation_deg;  // rotation in degrees
  std::optional<render_wire::RenderImage> runtime_path;  // runtime path of the picture
  std::optional<std::string> system;  // name of a system picture
  std::optional<render_wire::RenderColor> tint;  // tint of the picture
  std::optional<double> zoom;  // zoom factor
};

struct AvatarProps final : AtomProps {
  std::optional<std::string> asset;  // asset name of the picture
  std::optional<std::string> badge_asset;  // asset name of the badge
  std::optional<std::string> badge_glyph_asset;  // asset name of the badge's glyph
  render_wire::RenderColor badge_glyph_color{};  // colour of the badge's glyph
  std::optional<double> badge_glyph_size;  // size of the badge's glyph
  std::optional<double> badge_offset;  // offset of the badge
  double badge_ring_opacity{};  // opacity of the badge's ring
  std::optional<render_wire::RenderImage> badge_runtime_path;  // runtime path of the badge
  std::optional<double> badge_size;  // size of the badge
  double default_badge_offset{};  // default offset of the badge
  double default_ring_opacity{};  // default opacity of the ring
  render_wire::RenderColor empty_fill{};  // fill of an avatar without a picture
  render_wire::RenderColor ground{};  // ground colour
  render_wire::RenderColor photo_ground{};  // ground colour for a photo
  render_wire::RenderColor ring_color{};  // colour of the ring
  double ring_dark_gain{};  // dark gain of the ring
  std::optional<double> ring_opacity;  // opacity of the ring
  double ring_width{};  // width of the ring
  std::optional<render_wire::RenderImage> runtime_path;  // runtime path of the picture
  double size{};  // size of the avatar
};

struct ShapeProps final : AtomProps {
  enum class KindValue : std::uint8_t { Capsule, Circle, Ellipse, Rect };
  std::optional<render_wire::RenderOffset> absolute_offset;  // offset of the shape (x, y)
  std::optional<render_wire::RenderFill> fill;
  KindValue kind{};  // the shape
  std::optional<bool> press_divider;  // flag: press divider
  std::optional<bool> press_surface;  // flag: the shape is a press surface
  std::optional<double> rotation_deg;  // rotation in degrees
  std::optional<render_wire::RenderColor> stroke_color;  // colour of the outline
  std::optional<double> stroke_width;  // width of the outline
  std::optional<bool> sweep;  // flag: sweep
};

struct QrCodeProps final : AtomProps {
  render_wire::RenderQrSymbol content{};
};

struct VideoSequenceProps final : AtomProps {
  std::optional<render_wire::RenderOffset> absolute_offset;  // offset of the video (x, y)
  std::optional<bool> audio;  // flag: the sound plays
  std::optional<render_wire::JsonValue> failed_local;  // the value the core sends for the local bound to this key
  std::optional<render_wire::JsonValue> finished_local;  // the value the core sends for the local bound to this key
  std::optional<std::string> init_asset;  // asset name of the initial video
  std::optional<std::string> loop_asset;  // asset name of the looping video
  std::optional<bool> playing;  // flag: the video plays
};

struct AudioSpectrumProps final : AtomProps {
  std::vector<double> levels{};  // the levels of the bars
  double size{};  // size of the spectrum
  render_wire::RenderColor tint{};  // colour of the bars
  std::optional<double> trigger;  // trigger number
};

struct ProgressSpinnerProps final : AtomProps {
  enum class SizeValue : std::uint8_t { Large, Small };
  std::optional<SizeValue> size;  // size of the spinner
  std::optional<render_wire::RenderColor> tint;  // colour of the spinner
};

struct ChatRoomProps final : AtomProps {
  render_wire::JsonValue activity_kind_local{};  // local: the activity kind
  render_wire::JsonValue activity_label_local{};  // local: the activity label
  std::optional<render_wire::JsonValue> activity_tool_used_local;  // local: tool used
  render_wire::JsonValue calendar_local{};  // local: the calendar
  std::optional<bool> composer_disabled;  // flag: the composer takes no input
  std::optional<bool> composer_hidden;  // flag: the composer is hidden
  std::optional<double> content_inset_top;  // inset of the content at the top
  std::optional<bool> elevate_bundle_cards;  // flag: bundle cards are elevated
  std::optional<bool> elevate_markdown_cards;  // flag: markdown cards are elevated
  std::optional<std::string> observer_text;  // the observer text
  std::optional<bool> offer_file_delete;  // flag: deleting a file is offered
  std::optional<std::string> room_id;  // the id of the chat room
  std::optional<bool> search_active;  // flag: the search is active
  bool search_focus{};  // flag: the search field has the focus (a required boolean)
  std::optional<render_wire::JsonValue> search_focus_local;  // local: the search focus
  std::optional<std::string> search_query;  // the search query
  std::optional<render_wire::RenderNodeId> tail;  // id of the tail node
};

struct ChatSearchCalendarProps final : AtomProps {
};

struct BubblesCalendarProps final : AtomProps {
  render_wire::JsonValue day_counts{};  // the counts by day
  std::optional<double> horizontal_inset;
  std::string value{};  // the chosen value
  render_wire::JsonValue value_local{};  // local: the value
};

struct HtmlArtifactProps final : AtomProps {
  std::optional<render_wire::JsonValue> changed_local;  // local
  std::optional<render_wire::JsonValue> dark_local;  // local
  std::optional<render_wire::JsonValue> failure_local;  // local
  std::optional<double> inset_top;  // inset at the top
  std::optional<render_wire::JsonValue> link_direct_local;  // local
  std::optional<render_wire::JsonValue> link_local;  // local
  std::optional<std::string> location_consent;  // the location consent (a text)
  std::optional<render_wire::JsonValue> notice_local;  // local
  std::string path{};  // path of the artifact
  render_wire::JsonValue phase_local{};  // local: the artifact's phase
  std::optional<double> reload_token;  // the reload token (a number)
  std::optional<render_wire::JsonValue> screen_values_local;  // local
  std::optional<render_wire::JsonValue> sync_local;  // local
  std::optional<render_wire::JsonValue> writing_local;  // local
};

struct WidgetExecutorProps final : AtomProps {
  std::optional<render_wire::JsonValue> error_local;  // local: the widget's error
  std::string origin{};  // origin of the widget
  std::string path{};  // path of the widget
  std::optional<render_wire::JsonValue> phase_local;  // local: the widget's phase
};

struct BrowserLiveViewProps final : AtomProps {
  std::optional<render_wire::JsonValue> answer_retrying_local;  // local
  std::optional<render_wire::JsonValue> connect_retry_local;  // local
  std::optional<double> done_signal;  // a signal number
  std::optional<render_wire::JsonValue> keyboard_open_local;  // local
  std::optional<double> recenter_signal;  // a signal number
  std::string request_id{};  // the request id (a text)
  std::optional<render_wire::JsonValue> sending_local;  // local
  std::optional<render_wire::JsonValue> stream_ready_local;  // local
  std::optional<render_wire::JsonValue> terminal_notice_local;  // local
  std::optional<bool> trackpad_mode;  // flag: trackpad mode
};

struct ProtectedPanelProps final : AtomProps {
  std::string place{};  // the place of the panel (a text)
};

struct VeskProps final : AtomProps {
  enum class FramingValue : std::uint8_t { Icon, Portrait, Stage };
  enum class ModeValue : std::uint8_t { Idle, Interactive, Still };
  std::optional<std::string> activity;  // the figure's activity
  std::optional<double> canvas_size;  // size of the canvas
  std::optional<std::string> color;  // the figure's colour, as a text (not a RenderColor)
  std::optional<FramingValue> framing;  // framing of the figure
  std::string glyph{};  // the glyph
  std::optional<std::string> material;  // the material
  std::optional<ModeValue> mode;  // mode of the figure
  std::optional<std::string> name;  // the name
  double size{};  // size of the figure
  std::optional<std::string> voice;  // the voice
};

// The agent page: its content ("blocks", "control_values") and its whole design system as named constants.
struct AgentPageProps final : AtomProps {
  double action_size{};
  double action_tracking{};
  double aside_padding_horizontal{};
  double aside_padding_vertical{};
  double aside_size{};
  double aside_tracking{};
  render_wire::RenderColor axis{};
  render_wire::RenderColor axis_name{};
  double bar_min_fill{};
  render_wire::JsonValue blocks{};
  double body_line_spacing{};
  double body_size{};
  double body_tracking{};
  render_wire::RenderColor border_hairline{};
  double border_hairline_width{};
  render_wire::RenderColor bullet{};
  double bullet_gap{};
  double bullet_size{};
  double bullet_top{};
  render_wire::RenderColor button_fill{};
  double callout_gap{};
  double callout_label_size{};
  double callout_label_tracking{};
  double callout_line_spacing{};
  double callout_padding{};
  double chart_padding{};
  double chart_shadow_offset_y{};
  double chart_shadow_opacity{};
  double chart_shadow_radius{};
  double chart_title_gap{};
  double chart_unit_gap{};
  double chart_unit_size{};
  std::vector<double> checked_circle_check_points{};
  double checked_circle_check_size{};
  double checked_circle_check_stroke_width{};
  double checked_circle_size{};
  double checked_circle_stroke_width{};
  double collection_card_badge_box_size{};
  double collection_card_badge_size{};
  double collection_card_badge_strong_fill_opacity{};
  double collection_card_gap{};
  double collection_card_icon_size{};
  double collection_card_overline_size{};
  double collection_card_padding{};
  double collection_card_picture_size{};
  double collection_card_secondary_strong_opacity{};
  double collection_card_shadow_offset_y{};
  double collection_card_shadow_opacity{};
  double collection_card_shadow_radius{};
  double collection_card_subtitle_size{};
  double collection_card_subtitle_tracking{};
  double collection_card_text_size{};
  double collection_card_title_size{};
  double collection_card_title_tracking{};
  double collection_card_value_size{};
  double collection_carousel_card_gap{};
  double collection_carousel_dot_active_width{};
  double collection_carousel_dot_gap{};
  double collection_carousel_dot_size{};
  double collection_carousel_dots_gap{};
  double collection_chip_gap{};
  double collection_chip_inner_gap{};
  double collection_chip_padding_horizontal{};
  double collection_chip_padding_vertical{};
  double collection_chip_size{};
  double collection_gap{};
  double collection_grid_columns{};
  double collection_grid_compact_columns{};
  double collection_grid_compact_gap{};
  double collection_grid_gap{};
  double collection_list_gap{};
  double collection_rail_card_width{};
  double collection_rail_overline_size{};
  double collection_rail_picture_height{};
  double collection_rail_picture_inset{};
  double collection_rail_shadow_offset_y{};
  double collection_rail_shadow_opacity{};
  double collection_rail_shadow_radius{};
  double collection_rail_text_gap{};
  double collection_rail_text_opacity{};
  double collection_rail_text_padding_bottom{};
  double collection_rail_text_padding_horizontal{};
  double collection_rail_text_padding_top{};
  double collection_rail_text_size{};
  double collection_rail_text_tracking{};
  double collection_rail_title_size{};
  double collection_rail_title_tracking{};
  double collection_row_badge_padding_horizontal{};
  double collection_row_badge_padding_vertical{};
  double collection_row_badge_size{};
  double collection_row_badge_tracking{};
  double collection_row_bar_height{};
  double collection_row_bar_top{};
  double collection_row_done_opacity{};
  double collection_row_end_size{};
  double collection_row_gap{};
  double collection_row_icon_size{};
  double collection_row_lead_gap{};
  double collection_row_lead_mark_size{};
  double collection_row_lead_shade_opacity{};
  double collection_row_lead_size{};
  double collection_row_min_height{};
  double collection_row_overline_size{};
  double collection_row_padding_leading{};
  double collection_row_padding_trailing{};
  double collection_row_padding_vertical{};
  double collection_row_rank_padding_horizontal{};
  double collection_row_rank_padding_vertical{};
  double collection_row_rank_size{};
  double collection_row_subline_gap{};
  double collection_row_subline_opacity{};
  double collection_row_subline_size{};
  double collection_row_text_gap{};
  double collection_row_text_inset{};
  double collection_row_title_size{};
  double collection_row_trailing_gap{};
  double collection_row_value_size{};
  double collection_sequence_card_gap{};
  double collection_sequence_dot_size{};
  double collection_sequence_dot_stroke_width{};
  double collection_sequence_gap{};
  double collection_sequence_link_height{};
  double collection_sequence_link_width{};
  double collection_sequence_step_gap{};
  double collection_sequence_step_idle_opacity{};
  double collection_sequence_step_inner_gap{};
  double collection_sequence_step_padding_horizontal{};
  double collection_sequence_step_padding_vertical{};
  double collection_sequence_step_size{};
  double collection_sequence_step_tracking{};
  double collection_stat_caption_size{};
  double collection_stat_centered_value_size{};
  double collection_stat_gap{};
  double collection_stat_gauge_gap{};
  double collection_stat_height{};
  double collection_stat_leading_share{};
  double collection_stat_leading_value_size{};
  double collection_stat_leading_width{};
  double collection_stat_padding{};
  double collection_stat_secondary_strong_opacity{};
  double collection_stat_text_gap{};
  double collection_stat_trailing_share{};
  double collection_stat_trailing_width{};
  double collection_stat_value_floor{};
  double collection_tile_bar_gap{};
  double collection_tile_caption_size{};
  double collection_tile_compact_padding{};
  double collection_tile_compact_value_size{};
  double collection_tile_gap{};
  double collection_tile_icon_size{};
  double collection_tile_overline_size{};
  double collection_tile_padding{};
  double collection_tile_percent_size{};
  double collection_tile_picture_size{};
  double collection_tile_secondary_strong_opacity{};
  double collection_tile_subtitle_size{};
  double collection_tile_text_size{};
  double collection_tile_title_size{};
  double collection_tile_title_tracking{};
  double collection_tile_value_gap{};
  double collection_tile_value_size{};
  double collection_versus_gap{};
  double collection_versus_icon_size{};
  double collection_versus_mark_size{};
  double collection_versus_padding{};
  double collection_versus_picture_size{};
  double collection_versus_secondary_strong_opacity{};
  double collection_versus_side_gap{};
  double collection_versus_subtitle_size{};
  double collection_versus_title_size{};
  double collection_versus_value_size{};
  double control_checkbox_box_size{};
  double control_checkbox_size{};
  double control_checkbox_stroke_width{};
  double control_choice_gap{};
  double control_choice_padding_horizontal{};
  double control_choice_padding_vertical{};
  double control_choice_size{};
  double control_choice_tracking{};
  std::optional<std::string> control_path;
  double control_rating_gap{};
  std::vector<double> control_rating_star_points{};
  double control_rating_star_size{};
  double control_stepper_button_size{};
  double control_stepper_gap{};
  double control_stepper_glyph_size{};
  double control_stepper_min_width{};
  double control_stepper_size{};
  double control_stepper_tracking{};
  std::optional<render_wire::JsonValue> control_values;
  render_wire::RenderColor dot_empty{};
  render_wire::RenderColor faint_ink{};
  double figure_caption_size{};
  double figure_caption_tracking{};
  double figure_gap{};
  double figure_picture_ratio{};
  render_wire::RenderColor fine_print{};
  double fine_print_line_spacing{};
  double fine_print_size{};
  double gap_list{};
  double gap_section{};
  render_wire::RenderColor glass_card{};
  double header_gap{};
  double header_trailing_gap{};
  double heading_size{};
  double heading_tracking{};
  double hero_action_fill_opacity{};
  double hero_action_inset{};
  double hero_action_padding_horizontal{};
  double hero_action_padding_vertical{};
  double hero_action_radius{};
  double hero_action_size{};
  double hero_badge_fill_opacity{};
  double hero_badge_padding_horizontal{};
  double hero_badge_padding_vertical{};
  double hero_badge_radius{};
  double hero_badge_size{};
  double hero_badge_tracking{};
  double hero_bar_height{};
  double hero_bar_track_opacity{};
  render_wire::RenderColor hero_base{};
  double hero_gap{};
  double hero_heading_gap{};
  double hero_lead_bar_gap{};
  double hero_lead_bar_size{};
  double hero_lead_bar_tracking{};
  double hero_lead_gap{};
  double hero_lead_label_opacity{};
  double hero_lead_label_size{};
  double hero_lead_label_tracking{};
  double hero_lead_unit_gap{};
  double hero_lead_unit_opacity{};
  double hero_lead_unit_size{};
  double hero_lead_value_size{};
  double hero_lead_value_tracking{};
  double hero_min_height{};
  double hero_padding{};
  std::optional<bool> hero_parallax;
  double hero_row_bar_gap{};
  double hero_row_label_opacity{};
  double hero_row_label_size{};
  double hero_row_label_tracking{};
  double hero_row_percent_size{};
  double hero_row_percent_tracking{};
  double hero_row_value_size{};
  double hero_shade_top_opacity{};
  double hero_stats_gap{};
  double hero_subtitle_opacity{};
  double hero_subtitle_size{};
  double hero_subtitle_tracking{};
  double hero_title_size{};
  double hero_title_tracking{};
  render_wire::RenderColor icon_dot{};
  double icon_dot_ratio{};
  render_wire::RenderColor ink{};
  render_wire::RenderColor ink_deep{};
  render_wire::RenderColor ink_on_dark{};
  render_wire::RenderColor ink_rail{};
  render_wire::RenderColor ink_soft{};
  double item_bar_height{};
  double item_bar_track_strong_opacity{};
  double item_button_gap{};
  double item_button_height{};
  double item_button_padding_horizontal{};
  double item_button_size{};
  double item_button_strong_fill_opacity{};
  double item_meta_size{};
  double item_meta_strong_opacity{};
  double item_text_line_spacing{};
  double list_item_gap{};
  render_wire::RenderColor muted{};
  render_wire::RenderColor muted_body{};
  render_wire::RenderColor muted_tile{};
  render_wire::RenderPress press{};
  double prose_gap{};
  double radius_aside{};
  double radius_block{};
  double radius_card{};
  double radius_chart{};
  double radius_collection_card{};
  double radius_collection_card_badge{};
  double radius_collection_card_picture{};
  double radius_collection_rail_picture_bottom{};
  double radius_collection_rail_picture_top{};
  double radius_collection_tile_picture{};
  double radius_pill{};
  double radius_sheet{};
  double radius_tile{};
  render_wire::RenderColor rail_picture{};
  double rank_chip_padding_horizontal{};
  double rank_chip_padding_vertical{};
  double rank_chip_size{};
  double rank_chip_strong_fill_opacity{};
  double ring_gauge_size{};
  double ring_gauge_stroke_width{};
  double scale_dot_empty_strong_opacity{};
  double scale_dot_gap{};
  double scale_dot_size{};
  double scale_label_gap{};
  double scale_label_size{};
  double scale_label_strong_opacity{};
  double scale_label_tracking{};
  double scale_label_width{};
  double scale_row_gap{};
  render_wire::RenderColor shade{};
  std::vector<render_wire::RenderShadowLayer> shadow_card{};
  render_wire::RenderColor star_empty{};
  double status_box_size{};
  double status_dot_size{};
  double strong_callout_gap{};
  double strong_callout_line_spacing{};
  double strong_callout_padding{};
  double strong_callout_size{};
  render_wire::RenderColor strong_label{};
  render_wire::RenderColor strong_surface{};
  render_wire::RenderColor surface_card{};
  render_wire::RenderColor surface_fill_faint{};
  render_wire::RenderColor surface_fill_soft{};
  render_wire::RenderColor table_border{};
  double table_border_width{};
  double table_cell_gap{};
  double table_cell_line_spacing{};
  double table_cell_size{};
  double table_header_size{};
  double table_padding_horizontal{};
  double table_padding_vertical{};
  double table_row_padding_vertical{};
  render_wire::RenderColor table_rule{};
  double table_rule_width{};
  double table_title_gap{};
  std::vector<double> tap_arrow_head_points{};
  std::vector<double> tap_arrow_shaft_points{};
  double tap_arrow_size{};
  double tap_arrow_stroke_width{};
  std::vector<double> tap_glyph_head_points{};
  std::vector<double> tap_glyph_shaft_points{};
  double tap_glyph_size{};
  double tap_glyph_stroke_width{};
  render_wire::RenderColor text_disabled{};
  render_wire::RenderColor text_inverse{};
  render_wire::RenderColor text_primary{};
  render_wire::RenderColor text_secondary{};
  double title_size{};
  double title_tracking{};
  render_wire::RenderColor track{};
  double value_unit_gap{};
  double value_unit_opacity{};
  double value_unit_ratio{};
};

}  // namespace tavrin::desktop::render_tree
