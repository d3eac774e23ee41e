"""Tables of the desktop vocabulary document: actions, atoms and their props, style members, enum groups,
motion kinds, source heads and system actions.

Each block is plain text in a small line format that generate_desktop_vocabulary.py reads; the comment
above a block gives its format.
"""

# name capability gesture_bound: params ("name kind [!] [@type] [=v1/v2]", "; "-separated)
ACTIONS = """
answer_card server bound: error_local local_name @string; item_dataset expression_string; item_name expression_string; option_id expression_string; option_ids expression; result expression_string !; value expression_string
attachment_cancel chrome -: id template !; queue template
attachment_retry chrome -: id template !; queue template
authenticate_device_owner os -: error_local local_name @string
chat_search_step chrome -: direction enum ! =older/newer
choose_call_audio_device chrome bound: 
close_surface navigation -: 
connection_disconnect connections -: source template !
delay local -: motion_scalar template; ms number
delete_account account -: 
detach local -: steps action_list !
dismiss_overlay overlay -: name overlay_name !
expand_call chrome -: 
hang_up_call chrome -: 
haptic local -: name haptic_name !
integration_disconnect connections -: connection_id template !; provider template !
minimize_call chrome -: 
onboarding_advance onboarding -: from expression_string
onboarding_back onboarding -: 
onboarding_choose_country onboarding -: country template !
onboarding_submit onboarding -: error_local local_name @string; field onboarding_submission_field !; reading expression_string; value expression_string !
open_app_reference chrome bound: message_id expression_string !; url expression_string !
open_os_settings os bound: completes enum =on_return; target os_settings_target
open_photo_viewer chrome -: index expression; path template; path_field template; photos expression; shape enum =circle
open_required_update os bound: 
open_update os bound: 
open_url os bound: presentation enum =in_app; url template !
os_sheet os bound: kind os_sheet_kind !
pop navigation -: result params_map
present_overlay overlay -: name overlay_name !; params params_map
push_screen navigation -: params params_map; presentation presentation_kind; result_local local_name; route route_name !
reload server -: 
reload_embedded server -: 
remount local -: 
replace_top navigation -: params params_map; route route_name !
request_permission os bound: kind permission_kind !
retry_boot account -: 
scroll_to local -: align enum =top/bottom; anchor anchor_name !; margin expression
scroll_to_top local -: 
secure_run secure -: args params_map; error_local local_name @string; procedure template !; result_local local_name
select_tab navigation -: route template !
select_tab_id navigation -: id template !
send_text server bound: context params_map; detached expression; room_id expression_string; text expression_string !
sequence local -: on_abort action_list; steps action_list !
server_action server bound: error_local local_name @string; name expression_string !; params params_map; result_local local_name
set_local local -: key expression_string; name local_name !; value expression !
set_member local -: member expression !; name local_name ! @array; value expression_string !
sign_in_apple account bound: 
sign_in_google account bound: 
sign_in_kakao account bound: error_local local_name @string
sign_in_line account bound: error_local local_name @string
sign_out account -: 
system_action server -: error_local local_name @string; kind system_action_kind !; on_cue action_list; params system_action_params; result_local local_name
tap_prompt server bound: label template !; origin template; text template !
tell_character server bound: context params_map; text expression_string !
toggle_call_mute chrome bound: 
"""

# name children: events (a trailing * marks a user gesture)
ATOMS = """
agent_page none: 
attached_list list: 
audio_spectrum none: 
avatar none: 
browser_live_view none: 
bubbles_calendar none: commit*
button list: tap*
centered_column list: shown
chat_room list: intro_tap* shown
chat_search_calendar none: 
embedded_screen none: 
flow list: 
grid list: 
html_artifact none: first_write link* notice location
image none: tap*
long_press_menu list: tap*
nested_nav list: 
paste_button none: 
popover list: 
progress_spinner none: 
progressive_blur none: 
protected_panel list: 
qr_code none: 
reorder_stack list: reorder*
screen list: data_loaded mounted edge_swipe_left* tab_reselect* focus_item find* help*
scroll list: 
shape list: tap*
slider none: change* commit*
spacer none: 
stack list: tap* swipe_left* swipe_right* seen
system_cover list: 
system_menu none: 
system_sheet list: 
tap_menu list: 
text none: tap*
text_input none: commit* filled* backspace_empty* change cancel* shift_commit*
toggle none: change*
vesk none: 
video_sequence none: finished
widget_executor none: 
"""

# Props of each atom but agent_page: "name kind [!] [~] [@type] [=v1/v2]"; ! required, ~ scaled.
ATOM_PROPS = {
    "attached_list": [
        "content node !",
        "presented_key template !",
        "presented_key_local local_name ! @string",
    ],
    "audio_spectrum": [
        "levels number_array !",
        "size number !",
        "tint color !",
        "trigger expression_number",
    ],
    "avatar": [
        "asset asset_name",
        "badge_asset asset_name",
        "badge_glyph_asset asset_name",
        "badge_glyph_color color !",
        "badge_glyph_size number",
        "badge_offset number",
        "badge_ring_opacity number !",
        "badge_runtime_path template",
        "badge_size number",
        "default_badge_offset number !",
        "default_ring_opacity number !",
        "empty_fill color !",
        "ground color !",
        "photo_ground color !",
        "ring_color color !",
        "ring_dark_gain number !",
        "ring_opacity number",
        "ring_width number !",
        "runtime_path template",
        "size number !",
    ],
    "browser_live_view": [
        "answer_retrying_local local_name @bool",
        "connect_retry_local local_name @bool",
        "done_signal expression_number",
        "keyboard_open_local local_name @bool",
        "recenter_signal expression_number",
        "request_id template !",
        "sending_local local_name @bool",
        "stream_ready_local local_name @bool",
        "terminal_notice_local local_name @string",
        "trackpad_mode expression_bool",
    ],
    "bubbles_calendar": [
        "day_counts data_ref !",
        "horizontal_inset number",
        "value template !",
        "value_local local_name ! @string",
    ],
    "button": [
        "accessibility_hidden expression_bool",
        "accessibility_label template",
        "accessibility_selected expression_bool",
        "accessibility_value template",
        "back_action bool",
        "confirm_cancel_label template",
        "confirm_destructive bool",
        "confirm_label template",
        "confirm_message template",
        "confirm_title template",
        "confirming_action bool",
        "default_action bool",
        "disabled expression_bool",
        "haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
        "press press",
    ],
    "centered_column": [
        "bottom_inset number",
        "center_offset number",
        "column_height number",
        "footer node",
        "gap number",
        "header node",
        "min_gap number",
        "narrow_top_limit number",
        "side_clearance number",
        "top_limit number",
    ],
    "chat_room": [
        "activity_kind_local local_name ! @string",
        "activity_label_local local_name ! @string",
        "activity_tool_used_local local_name @bool",
        "calendar_local local_name ! @bool",
        "composer_disabled expression_bool",
        "composer_hidden expression_bool",
        "content_inset_top expression_number ~",
        "elevate_bundle_cards expression_bool",
        "elevate_markdown_cards expression_bool",
        "observer_text template",
        "offer_file_delete expression_bool",
        "room_id template",
        "search_active expression_bool",
        "search_focus expression_bool !",
        "search_focus_local local_name @bool",
        "search_query template",
        "tail node",
    ],
    "chat_search_calendar": [
    ],
    "embedded_screen": [
        "instance number",
        "params params_map",
        "route route_name !",
    ],
    "flow": [
        "spacing number",
    ],
    "grid": [
        "align enum =leading/trailing",
        "column_spacing number",
        "columns number !",
        "row_spacing number",
        "cell_width number",
    ],
    "html_artifact": [
        "changed_local local_name @bool",
        "dark_local local_name @bool",
        "failure_local local_name @string",
        "inset_top expression_number ~",
        "link_direct_local local_name @bool",
        "link_local local_name @string",
        "location_consent template",
        "notice_local local_name @string",
        "path template !",
        "phase_local local_name ! @string",
        "reload_token expression_number",
        "screen_values_local local_name @object",
        "sync_local local_name @string",
        "writing_local local_name @bool",
    ],
    "image": [
        "absolute_offset offset_pair",
        "accessibility_label template",
        "arrive motion_ref",
        "asset asset_name",
        "failure_system template",
        "failure_tint color",
        "fit enum =fill/fit/stretch",
        "mirror_x bool",
        "rotation_deg number",
        "runtime_path template",
        "system template",
        "tint color",
        "zoom number",
    ],
    "long_press_menu": [
        "accessibility_label template",
        "accessibility_selected expression_bool",
        "accessibility_value template",
        "haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
        "press press",
        "rows menu_rows !",
        "tap_haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
    ],
    "nested_nav": [
        "destinations destinations !",
        "landing landing",
    ],
    "paste_button": [
        "accessibility_label template",
        "disabled expression_bool",
        "request_id template !",
        "tint color",
    ],
    "popover": [
        "content node !",
        "presented_local local_name ! @bool",
    ],
    "progress_spinner": [
        "size enum =large/small",
        "tint color",
    ],
    "progressive_blur": [
        "constant_until number",
        "max_radius number",
    ],
    "protected_panel": [
        "place template !",
    ],
    "qr_code": [
        "content template !",
        "accessibility_label template",
    ],
    "reorder_stack": [
        "after_id_local local_name ! @string",
        "lifted_corner_radius number !",
        "lifted_fill color !",
        "lifted_shadow shadow_name !",
        "locked_leading number",
        "moved_id_local local_name ! @string",
    ],
    "screen": [
        "footer_scrim node",
        "header node",
        "modal_head node",
        "pane_head node",
    ],
    "scroll": [
        "axis enum =h/v",
        "bottom_fade number",
        "bounce bool",
        "hide_local local_name @bool",
        "indicators bool",
        "offset_local local_name @number",
        "pin_bottom bool",
        "pin_slack number",
        "scroll_to_motion motion_ref",
        "top_fade number",
    ],
    "shape": [
        "absolute_offset offset_pair",
        "fill color_or_gradient",
        "kind enum ! =capsule/circle/ellipse/rect",
        "press_divider bool",
        "press_surface bool",
        "rotation_deg number",
        "stroke_color color",
        "stroke_width number",
        "sweep bool",
        "accessibility_label template",
    ],
    "slider": [
        "dim_opacity number",
        "dimmed expression_bool",
        "fill_color color",
        "haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
        "knob_border_color color",
        "knob_border_width number",
        "knob_color color !",
        "knob_diameter number !",
        "knob_glass bool",
        "knob_height number",
        "knob_shadow shadow_name",
        "knob_width number",
        "leading_inset number",
        "max number",
        "min number",
        "stops number_array",
        "tick_color color",
        "tick_fill_color color",
        "tick_height number",
        "tick_values number_array",
        "tick_width number",
        "track_color color !",
        "track_height number !",
        "trailing_inset number",
        "value expression_number",
        "value_local local_name ! @string",
    ],
    "spacer": [
        "min_length number",
        "weight number",
    ],
    "stack": [
        "accessibility_hidden expression_bool",
        "accessibility_label template",
        "accessibility_selected expression_bool",
        "accessibility_value template",
        "align enum =top_leading/top/top_trailing/leading/center/trailing/bottom_leading/bottom/bottom_trailing",
        "anchor anchor_name",
        "axis enum ! =v/h/z",
        "lazy bool",
        "lazy_in_fixed_extent bool",
        "press_surface bool",
        "spacing number ~",
        "sticky expression_bool",
        "wide_column bool",
    ],
    "system_cover": [
        "when expression_bool",
    ],
    "system_menu": [
        "accessibility_label template",
        "appearance enum =dark",
        "haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
        "icon_asset asset_name !",
        "icon_opacity number",
        "icon_size number",
        "icon_tint color",
        "rows menu_rows !",
    ],
    "system_sheet": [
    ],
    "tap_menu": [
        "accessibility_label template !",
        "haptic enum =light_impact/medium_impact/rigid_impact/selection/success_notification",
        "press press",
        "rows menu_rows !",
    ],
    "text": [
        "accessibility_announce bool",
        "content template",
        "format format",
        "line_limit number",
        "link_origin enum =definition",
        "markdown expression_bool",
        "more_label template",
        "numeric_transition bool",
        "runs runs",
    ],
    "text_input": [
        "accessibility_label template",
        "autocorrect bool",
        "axis enum =h/v",
        "blocked_words_field enum =bio/handle/link/name",
        "blocked_words_local local_name @string",
        "capitalization enum =characters",
        "capitalize bool",
        "charset enum =alphanumeric/hex",
        "contains_han_local local_name @bool",
        "content_type enum =address_city/address_state/country_name/credit_card_expiration/credit_card_expiration_month/credit_card_expiration_year/credit_card_name/credit_card_number/credit_card_security_code/name/one_time_code/password/postal_code/recovery_code/secret_value/street_address_line1/street_address_line2/telephone_number/totp_secret/username",
        "digit_group_size number",
        "digit_mask template",
        "disabled expression_bool",
        "filled_digits number",
        "focus_local local_name @bool",
        "focus_on_mount bool",
        "input_panel node",
        "input_panel_active expression_bool",
        "keyboard enum =ascii_capable/number_pad/numbers_and_punctuation/phone_pad",
        "line_limit number",
        "max_digits number",
        "phone_region template",
        "placeholder template",
        "placeholder_color color",
        "placeholder_font_size number",
        "return_key enum =done",
        "reveal expression_bool",
        "secure bool",
        "secure_visible expression_bool",
        "value_local local_name ! @string",
    ],
    "toggle": [
        "haptic false_only",
        "knob color !",
        "label node",
        "track_off color !",
        "track_on color !",
        "value expression_bool",
        "value_path write_path",
    ],
    "vesk": [
        "activity template",
        "canvas_size number ~",
        "color template",
        "framing enum =portrait/stage/icon",
        "glyph template !",
        "material template",
        "mode enum =still/idle/interactive",
        "name template",
        "size number ! ~",
        "voice template",
    ],
    "video_sequence": [
        "absolute_offset offset_pair",
        "audio bool",
        "failed_local local_name @bool",
        "finished_local local_name @bool",
        "init_asset asset_name !",
        "loop_asset asset_name !",
        "playing expression_bool",
    ],
    "widget_executor": [
        "error_local local_name @string",
        "origin template !",
        "path template !",
        "phase_local local_name @string",
    ],
}

# agent_page: every key is required unless marked "?"; "key kind".
AGENT_PAGE_PROPS = """
action_size number
action_tracking number
aside_padding_horizontal number
aside_padding_vertical number
aside_size number
aside_tracking number
axis color
axis_name color
bar_min_fill number
blocks data_ref
body_line_spacing number
body_size number
body_tracking number
border_hairline color
border_hairline_width number
bullet color
bullet_gap number
bullet_size number
bullet_top number
button_fill color
callout_gap number
callout_label_size number
callout_label_tracking number
callout_line_spacing number
callout_padding number
chart_padding number
chart_shadow_offset_y number
chart_shadow_opacity number
chart_shadow_radius number
chart_title_gap number
chart_unit_gap number
chart_unit_size number
checked_circle_check_points number_array
checked_circle_check_size number
checked_circle_check_stroke_width number
checked_circle_size number
checked_circle_stroke_width number
collection_card_badge_box_size number
collection_card_badge_size number
collection_card_badge_strong_fill_opacity number
collection_card_gap number
collection_card_icon_size number
collection_card_overline_size number
collection_card_padding number
collection_card_picture_size number
collection_card_secondary_strong_opacity number
collection_card_shadow_offset_y number
collection_card_shadow_opacity number
collection_card_shadow_radius number
collection_card_subtitle_size number
collection_card_subtitle_tracking number
collection_card_text_size number
collection_card_title_size number
collection_card_title_tracking number
collection_card_value_size number
collection_carousel_card_gap number
collection_carousel_dot_active_width number
collection_carousel_dot_gap number
collection_carousel_dot_size number
collection_carousel_dots_gap number
collection_chip_gap number
collection_chip_inner_gap number
collection_chip_padding_horizontal number
collection_chip_padding_vertical number
collection_chip_size number
collection_gap number
collection_grid_columns number
collection_grid_compact_columns number
collection_grid_compact_gap number
collection_grid_gap number
collection_list_gap number
collection_rail_card_width number
collection_rail_overline_size number
collection_rail_picture_height number
collection_rail_picture_inset number
collection_rail_shadow_offset_y number
collection_rail_shadow_opacity number
collection_rail_shadow_radius number
collection_rail_text_gap number
collection_rail_text_opacity number
collection_rail_text_padding_bottom number
collection_rail_text_padding_horizontal number
collection_rail_text_padding_top number
collection_rail_text_size number
collection_rail_text_tracking number
collection_rail_title_size number
collection_rail_title_tracking number
collection_row_badge_padding_horizontal number
collection_row_badge_padding_vertical number
collection_row_badge_size number
collection_row_badge_tracking number
collection_row_bar_height number
collection_row_bar_top number
collection_row_done_opacity number
collection_row_end_size number
collection_row_gap number
collection_row_icon_size number
collection_row_lead_gap number
collection_row_lead_mark_size number
collection_row_lead_shade_opacity number
collection_row_lead_size number
collection_row_min_height number
collection_row_overline_size number
collection_row_padding_leading number
collection_row_padding_trailing number
collection_row_padding_vertical number
collection_row_rank_padding_horizontal number
collection_row_rank_padding_vertical number
collection_row_rank_size number
collection_row_subline_gap number
collection_row_subline_opacity number
collection_row_subline_size number
collection_row_text_gap number
collection_row_text_inset number
collection_row_title_size number
collection_row_trailing_gap number
collection_row_value_size number
collection_sequence_card_gap number
collection_sequence_dot_size number
collection_sequence_dot_stroke_width number
collection_sequence_gap number
collection_sequence_link_height number
collection_sequence_link_width number
collection_sequence_step_gap number
collection_sequence_step_idle_opacity number
collection_sequence_step_inner_gap number
collection_sequence_step_padding_horizontal number
collection_sequence_step_padding_vertical number
collection_sequence_step_size number
collection_sequence_step_tracking number
collection_stat_caption_size number
collection_stat_centered_value_size number
collection_stat_gap number
collection_stat_gauge_gap number
collection_stat_height number
collection_stat_leading_share number
collection_stat_leading_value_size number
collection_stat_leading_width number
collection_stat_padding number
collection_stat_secondary_strong_opacity number
collection_stat_text_gap number
collection_stat_trailing_share number
collection_stat_trailing_width number
collection_stat_value_floor number
collection_tile_bar_gap number
collection_tile_caption_size number
collection_tile_compact_padding number
collection_tile_compact_value_size number
collection_tile_gap number
collection_tile_icon_size number
collection_tile_overline_size number
collection_tile_padding number
collection_tile_percent_size number
collection_tile_picture_size number
collection_tile_secondary_strong_opacity number
collection_tile_subtitle_size number
collection_tile_text_size number
collection_tile_title_size number
collection_tile_title_tracking number
collection_tile_value_gap number
collection_tile_value_size number
collection_versus_gap number
collection_versus_icon_size number
collection_versus_mark_size number
collection_versus_padding number
collection_versus_picture_size number
collection_versus_secondary_strong_opacity number
collection_versus_side_gap number
collection_versus_subtitle_size number
collection_versus_title_size number
collection_versus_value_size number
control_checkbox_box_size number
control_checkbox_size number
control_checkbox_stroke_width number
control_choice_gap number
control_choice_padding_horizontal number
control_choice_padding_vertical number
control_choice_size number
control_choice_tracking number
control_path template ?
control_rating_gap number
control_rating_star_points number_array
control_rating_star_size number
control_stepper_button_size number
control_stepper_gap number
control_stepper_glyph_size number
control_stepper_min_width number
control_stepper_size number
control_stepper_tracking number
control_values data_ref ?
dot_empty color
faint_ink color
figure_caption_size number
figure_caption_tracking number
figure_gap number
figure_picture_ratio number
fine_print color
fine_print_line_spacing number
fine_print_size number
gap_list number
gap_section number
glass_card color
header_gap number
header_trailing_gap number
heading_size number
heading_tracking number
hero_action_fill_opacity number
hero_action_inset number
hero_action_padding_horizontal number
hero_action_padding_vertical number
hero_action_radius number
hero_action_size number
hero_badge_fill_opacity number
hero_badge_padding_horizontal number
hero_badge_padding_vertical number
hero_badge_radius number
hero_badge_size number
hero_badge_tracking number
hero_bar_height number
hero_bar_track_opacity number
hero_base color
hero_gap number
hero_heading_gap number
hero_lead_bar_gap number
hero_lead_bar_size number
hero_lead_bar_tracking number
hero_lead_gap number
hero_lead_label_opacity number
hero_lead_label_size number
hero_lead_label_tracking number
hero_lead_unit_gap number
hero_lead_unit_opacity number
hero_lead_unit_size number
hero_lead_value_size number
hero_lead_value_tracking number
hero_min_height number
hero_padding number
hero_parallax bool ?
hero_row_bar_gap number
hero_row_label_opacity number
hero_row_label_size number
hero_row_label_tracking number
hero_row_percent_size number
hero_row_percent_tracking number
hero_row_value_size number
hero_shade_top_opacity number
hero_stats_gap number
hero_subtitle_opacity number
hero_subtitle_size number
hero_subtitle_tracking number
hero_title_size number
hero_title_tracking number
icon_dot color
icon_dot_ratio number
ink color
ink_deep color
ink_on_dark color
ink_rail color
ink_soft color
item_bar_height number
item_bar_track_strong_opacity number
item_button_gap number
item_button_height number
item_button_padding_horizontal number
item_button_size number
item_button_strong_fill_opacity number
item_meta_size number
item_meta_strong_opacity number
item_text_line_spacing number
list_item_gap number
muted color
muted_body color
muted_tile color
press press
prose_gap number
radius_aside number
radius_block number
radius_card number
radius_chart number
radius_collection_card number
radius_collection_card_badge number
radius_collection_card_picture number
radius_collection_rail_picture_bottom number
radius_collection_rail_picture_top number
radius_collection_tile_picture number
radius_pill number
radius_sheet number
radius_tile number
rail_picture color
rank_chip_padding_horizontal number
rank_chip_padding_vertical number
rank_chip_size number
rank_chip_strong_fill_opacity number
ring_gauge_size number
ring_gauge_stroke_width number
scale_dot_empty_strong_opacity number
scale_dot_gap number
scale_dot_size number
scale_label_gap number
scale_label_size number
scale_label_strong_opacity number
scale_label_tracking number
scale_label_width number
scale_row_gap number
shade color
shadow_card shadow_name
star_empty color
status_box_size number
status_dot_size number
strong_callout_gap number
strong_callout_line_spacing number
strong_callout_padding number
strong_callout_size number
strong_label color
strong_surface color
surface_card color
surface_fill_faint color
surface_fill_soft color
table_border color
table_border_width number
table_cell_gap number
table_cell_line_spacing number
table_cell_size number
table_header_size number
table_padding_horizontal number
table_padding_vertical number
table_row_padding_vertical number
table_rule color
table_rule_width number
table_title_gap number
tap_arrow_head_points number_array
tap_arrow_shaft_points number_array
tap_arrow_size number
tap_arrow_stroke_width number
tap_glyph_head_points number_array
tap_glyph_shaft_points number_array
tap_glyph_size number
tap_glyph_stroke_width number
text_disabled color
text_inverse color
text_primary color
text_secondary color
title_size number
title_tracking number
track color
value_unit_gap number
value_unit_opacity number
value_unit_ratio number
"""

# Style members by kind: "- kind (count): `name` [(scaled)], ..."; the enum kind lists its values in brackets.
STYLE = r"""
- number (23): `aspect_ratio`, `backdrop_blur`, `blur`, `corner_radius` (scaled), `font_size` (scaled), `height` (scaled), `hit_inset`, `line_height` (scaled), `min_width` (scaled), `opacity`, `padding` (scaled), `padding_bottom` (scaled), `padding_horizontal` (scaled), `padding_leading` (scaled), `padding_top` (scaled), `padding_trailing` (scaled), `padding_vertical` (scaled), `rotation_deg`, `scale`, `stroke_width`, `tracking`, `translate_x`, `translate_y` (scaled).
- enum (7): `fixed_size` [`both` / `vertical`], `frame_align` [the nine values of `alignment`], `hit_shape` [`rect` / `circle` / `capsule` / `rounded_rect`], `material` [`ultra_thin` / `thin` / `regular`], `shape` [`rect` / `capsule` / `circle`], `stroke_align` [`inside` / `center`], `text_align` [`leading` / `center` / `trailing`].
- bool (6): `clip`, `monospaced_digits`, `scale_exempt`, `shadow_composite`, `shadow_scaled`, `text_scale`.
- color (3): `color`, `material_tint`, `stroke_color`.
- shadow_name (2): `inner_shadow`, `shadow`.
- One key each: `background` (color_or_gradient), `corner_radii` (number_list, scaled), `edge_to_edge` (edges), `font_weight` (font_weight), `frame_anchor` (anchor_name), `glass` (glass_name), `glass_tint` (color_or_expression), `hit_disabled` (expression_bool), `max_height` (dimension, scaled), `max_width` (dimension_with_fractional_cap, scaled), `preset` (preset_name), `press_motion` (press_motion), `scale_reference` (scale_reference), `width` (width, scaled).
"""

# Enum groups with their values in order.
ENUMS = r"""
- `alignment` (9): `top_leading`, `top`, `top_trailing`, `leading`, `center`, `trailing`, `bottom_leading`, `bottom`, `bottom_trailing`
- `ar_marker_anim` (2): `none`, `breathe`
- `ar_marker_at` (2): `center`, `drop`
- `ar_marker_falloff` (2): `flat`, `out`
- `ar_marker_layer_kind` (8): `shadow`, `disc`, `ring`, `dot`, `pulse`, `beam`, `flash`, `ripple`
- `ar_marker_style` (2): `destination`, `tap`
- `ar_marker_when` (3): `land`, `wall`, `air`
- `color_scheme` (2): `light`, `dark`
- `edge` (4): `top`, `bottom`, `leading`, `trailing`
- `expression_operator` (15): `*`, `/`, `%`, `+`, `-`, `<`, `<=`, `>`, `>=`, `in`, `==`, `!=`, `&&`, `||`, `??`
- `font_weight` (4): `regular`, `medium`, `semibold`, `bold`
- `glyph` (4): `history`, `log-page`, `log-shell`, `log-web`
- `haptic` (5): `light_impact`, `medium_impact`, `rigid_impact`, `selection`, `success_notification`
- `live_video_command` (5): `close`, `minimize`, `restore`, `rotate`, `start`
- `lookup_field` (4): `kind`, `args`, `debounce_ms`, `when`
- `message_argument_type` (2): `plural`, `select`
- `motion_transition` (6): `fade`, `move_bottom`, `move_bottom_fade`, `move_leading_fade`, `move_top_fade`, `move_trailing_fade`
- `native_source` (9): `android-calendar`, `apple-calendar`, `apple-music`, `contacts`, `location`, `photos`, `reminders`, `screen-time`, `steps`
- `onboarding_sound` (1): `door_open`
- `onboarding_step` (23): `unboxing_login`, `login`, `phone`, `invite_waitlist`, `name`, `birthday`, `pronouns`, `bio`, `consent`, `guide`, `guide_privacy`, `model_training_consent`, `vesk`, `character_name`, `character_voice`, `contacts`, `loading`, `notification`, `meet`, `memory`, `location_access`, `region_closed`, `suspended`
- `onboarding_submission_field` (5): `display_name`, `birthday`, `pronouns`, `bio`, `character_name`
- `os_settings` (3): `app`, `notifications`, `location`
- `os_sheet` (2): `family_activity_picker`, `issue_media_picker`
- `permission` (3): `family_controls`, `location`, `notifications`
- `presentation` (2): `card`, `push`
- `press_button_style` (2): `borderless`, `plain`
- `repeat_field` (5): `source`, `item_name`, `id_field`, `filter`, `where`
- `route_kind` (5): `root`, `sheet`, `card`, `chat_card`, `embedded`
- `route_param_type` (4): `string`, `bool`, `object`, `number`
- `screen_data_field` (4): `kind`, `args`, `debounce_ms`, `refetch`
- `screen_data_request_params` (51): `account-protection`, `activity`, `bubble`, `bubbles`, `character-voices`, `character_avatar_history`, `character_colors`, `character_settings`, `character_sharing`, `clone_brief`, `connection-catalog`, `connection-detail`, `connections`, `contact`, `contact_groups`, `contacts`, `explore-sections`, `extra-conversations`, `friend`, `friend-request`, `handle_check`, `handoff`, `handoffs`, `legal-document`, `login-devices`, `map-location`, `market-suggestion`, `mention-candidates`, `message-search`, `notification_settings`, `onboarding_inviter`, `page`, `pages`, `phone_call`, `post`, `post-favorites`, `post-replies`, `posts`, `profile`, `roulette-promo`, `scheduled-action`, `scheduled-action-run`, `scheduled-actions`, `social-link`, `ticket-history`, `update-recommendation`, `update-recommendation-acknowledgement`, `vault`, `vault-secret`, `vault-secrets`, `world-weather`
- `shadow_layer_field` (5): `color`, `radius`, `x`, `y`, `spread`
- `shell_tab_field` (8): `selected_icon_asset`, `hidden`, `platforms`, `title`, `row_icon_asset`, `row_icon_size`, `visible`, `hidden_without_tab_reorder`
- `stage_object_anchor` (4): `head`, `pair`, `ground`, `point`
- `stage_object_appear` (4): `pop`, `fade`, `rise`, `none`
- `stage_object_facing` (3): `camera`, `character`, `world`
- `stage_object_follow` (2): `bone`, `carrier`
- `stage_object_on_busy` (3): `replace`, `wait`, `skip`
- `stage_object_text_mode` (3): `fit`, `wrap`, `sequence`
- `text_format_ago_style` (1): `short`
- `text_format_countdown_style` (2): `duration`, `clock`
- `text_format_elapsed_style` (2): `units`, `clock`
- `text_format_field` (6): `kind`, `anchor`, `prefix`, `suffix`, `bare_seconds`, `style`
- `text_run_field` (10): `text`, `color`, `font_size`, `font_weight`, `underline`, `strikethrough`, `link`, `on_tap`, `suffix_asset`, `suffix_label`
- `text_run_group_field` (3): `repeat`, `cases`, `when`
- `writable_source_path` (1): `appgroup.block_apps_enabled`
"""

# Motion kinds: | kind | node-declarable | required scalars | optional scalars |
MOTION_KINDS = r"""
| `appear_offset` | yes | `offset` | `step` |
| `appear_scale` | yes | `from_scale` | `enter_offset`, `step` |
| `appear_slide` | yes | `enter_offset` |  |
| `bounce` | yes | `peak_scale` |  |
| `check` | no | `overshoot_scale` | `move_hold` |
| `curve` | yes | none |  |
| `ellipsis` | no | `period` |  |
| `fidget` | no | `gaze_offset`, `gaze_step`, `blink_period`, `bob_amplitude`, `bob_period`, `breath_scale`, `variation` |  |
| `haptic_loop` | yes | `tick_interval_ms`, `tick_count`, `rest_ms`, `tick_intensity`, `tick_sharpness`, `release_intensity`, `release_sharpness`, `release_ms` |  |
| `haptic_swell` | yes | `swell_intensity`, `swell_sharpness`, `attack_ms`, `release_ms`, `release_intensity`, `release_sharpness` |  |
| `hide_on_scroll` | no | `delta_threshold`, `offset`, `top_threshold` |  |
| `hover` | yes | `hover_amplitude` |  |
| `materialize` | yes | `from_scale`, `blur_radius` | `enter_offset`, `exit_offset` |
| `orbit` | yes | `orbit_radius_x`, `orbit_radius_y`, `orbit_phase`, `orbit_depth_scale` | `orbit_wobble` |
| `parallax` | no | `factor` |  |
| `phase` | yes, with phases | none |  |
| `press` | no | none | `scale`, `scale_x`, `scale_y`, `opacity`, `fill_opacity`, `tint_opacity`, `tint_opacity_on_dark`, `min_hold`, `hold` |
| `pulse` | yes | `pulse_min_opacity` |  |
| `ripple` | no | `ripple_period`, `ripple_rings`, `ripple_expand_from`, `ripple_expand_to`, `ripple_opacity_from`, `ripple_stroke` |  |
| `send_rise` | no | `offset`, `typing_delay` |  |
| `shake` | yes | `shake_amplitude` | `cycles`, `duration` |
| `shimmer` | no | `period` |  |
| `spinner` | no | `period` |  |
| `stagger` | no | `base`, `per_char`, `min`, `max` |  |
| `tear` | no | `ratchet_intensity`, `ratchet_interval_ms`, `step_intensity` |  |
| `typing` | no | `amplitude`, `period`, `phase_step` |  |
| `waveform` | no | `duration`, `step`, `min_level` |  |
"""

# Source heads: "- `head` (field count): `field` type [(flags)] [of {...} | {...}], ..."
HEADS = r"""
- `app_reference` (9): `avatar_url` string, `bio` string, `character_avatar_url` string, `character_name` string, `display_name` string, `notice` string, `outcome` string, `outcome_label` string, `state` string.
- `caption` (3): `line` string, `visible` bool, `volume_zero` bool.
- `character` (11): `avatar_path` string, `body_kind` string, `body_tint_dark` string, `bubble_tint` string, `critter_drawn_at` string, `jars_remaining` number, `solid_color` string, `vesk_color` string, `vesk_glyph` string, `vesk_material` string, `voice` string.
- `chat` (14): `archive_file_sections` array of {`date_key` string, `date_label` string, `items` array of {`deletable` bool, `detail` string, `kind` string, `name` string, `path` string, `thumbnail_path` string}}, `archive_media_sections` array of {`date_key` string, `date_label` string, `items` array of {`deletable` bool, `duration_label` string, `is_video` bool, `path` string}}, `backfill_complete` bool, `character_room_activity_kind` string, `character_room_activity_label` string, `character_room_activity_tool_used` bool, `extra_conversations_unread` bool, `photos` array of {`path` string}, `room_id` string, `room_kind` string, `room_peer_user_id` string, `room_title` string, `unlisted_room_ids` array, `unsupported_room_ids` array.
- `consumables` (2): `items` array of {`credits` number, `credits_text` string, `id` string, `kind` string, `label` string, `packs` array of {`count` number, `credits` number, `credits_text` string, `product_ids` array}, `product_ids` array, `ticket_count` number, `ticket_fraction_pct` number}, `rewards` array of {`catalog_id` string, `count` number, `granted` bool, `id` string, `label` string, `submission_note` string, `submission_status` string, `threshold` number, `ticket_fraction_pct` number, `trigger` string}.
- `credits` (10): `allowance` number (nullable), `exhausted` bool, `period` string, `remaining` number (nullable), `reset_at_epoch_ms` number (nullable), `reset_label` string, `ticket_auto_use` bool, `ticket_order` string, `tickets` number (nullable), `tickets_by_kind` object (open).
- `device` (47): `account_consents_available` bool, `app_build` string, `app_icon` string, `app_icon_available` bool, `app_icon_body` string, `app_icon_color` string, `app_icon_default_glyph` string, `app_icon_glyph` string, `app_lock_enabled` bool, `app_lock_required` bool (false_when_absent), `app_version` string, `appearance` string, `camera_consented` bool, `character_avatar_size` string, `chat_bubble_color` string, `chat_bubble_light` bool, `custom_tab_request` bool, `head_band_center` number, `head_band_height` number, `head_band_leading` number, `kakao_sign_in_available` bool, `language` string, `line_sign_in_available` bool, `message_composer_available` bool, `microphone_consented` bool, `network_available` bool, `notification_content_hidden` bool, `now_epoch_ms` number, `phone_default_dial_code` string, `phone_default_placeholder` string, `phone_default_region` string, `phone_regions` array of {`dial_code` string, `flag` string, `name` string, `placeholder` string, `region` string}, `platform` string, `regular_width` bool, `safe_area_bottom` number, `safe_area_top` number, `scene_active` bool, `screen_height` number, `screen_width` number, `second_factor_pending` bool, `sign_in_protection_available` bool (false_when_absent), `sign_in_request_ended` bool (false_when_absent), `sign_in_request_pending` bool (false_when_absent), `text_size_follows_system` bool, `text_size_level` number, `update_postponed` bool (false_when_absent), `update_staged` bool (false_when_absent).
- `guide_dismissed` (1): `become_friends` bool.
- `issue_attachments` (4): `items` array of {`id` string, `kind` string, `preview_path` string, `status` string}, `limit_notice` bool, `queue_limit` number, `ready_to_send` bool.
- `keyboard` (1): `inset` number.
- `onboarding` (23): `birthday` string, `character_name` string, `character_name_object` string, `consent_marketing` bool, `consented` bool, `display_name` string, `invite_waitlist_joined` bool, `market` string, `model_training_consent_recorded` bool, `model_training_consented` bool, `name_suggestions` array of {`name` string}, `pending_identity_provider` string, `recovery_code_sign_in` bool, `region_name` string, `region_waitlist_joined` bool, `region_waitlist_phone` string, `rejection` object {`code` string, `value` string}, `second_factor` object {`challenge_id` string, `method` string, `passkey` bool, `phone` string, `recovery_code` bool, `send_error` string, `sign_in_request` bool, `sms` bool, `sms_sent` bool, `totp` bool}, `sign_in_request` object {`ready` bool, `wait_text` string}, `signed_in` bool, `step` string, `suspension_reason` string, `vesk_glyph` string.
- `pane` (2): `params` object (nullable, open), `route` string (nullable).
- `permission` (11): `android_calendar` bool, `apple_calendar` bool, `apple_music` bool, `contacts` bool, `location` bool, `location_level` string, `notifications` string, `notifications_loaded` bool, `reminders` bool, `screen_time` bool, `steps` bool.
- `plans` (2): `by_id` object (open), `max_rank` number.
- `profile` (3): `display_name` string, `handle` string, `profile_url` string.
- `screen` (5): `chat_card_elevated` bool, `data_failed` bool, `drawer_root` bool, `embedded` bool, `stacked_in_pane` bool.
- `secure` (5): `available` bool, `protected_panels` bool (false_when_absent), `protected_screens` bool (false_when_absent), `runtime` object (open), `state` object (open).
- `session` (31): `active_tab` string, `active_task_kind` string, `active_task_title` string, `call_active` bool, `call_card_folded` bool, `call_card_shown` bool, `call_connected_at` number, `call_failure` string, `call_microphone_unavailable` bool, `call_minimized` bool, `call_minimized_bar` bool, `call_muted` bool, `call_output_unavailable` bool, `call_phase` string, `character_name` string, `character_name_subject` string, `character_name_with` string, `connection_notice` string, `consent_screen_recorded` bool, `flags` object (open), `legal_documents` array of {`document` string, `kind` string, `listed` bool, `name` string, `reconsent_required` bool, `updated` bool, `url` string, `version` string}, `legal_updates_pending` bool, `location_consent_enforced` bool, `location_consent_nudges_enabled` bool, `location_consent_required` bool, `location_terms_consented` bool, `location_terms_reconsent_required` bool, `location_terms_withdrawn` bool, `market` string, `market_change_consent_sheet_enabled` bool, `page_control_values` object.
- `shell` (2): `side_pane_width` number, `tabs` array of {`dot` bool, `icon_text` string, `id` string, `route` string, `row_icon_asset` string, `row_icon_size` number, `title` string}.
- `social` (13): `blocked` array of {`avatar_path` string, `busy` bool, `character_avatar_path` string, `character_name` string, `display_name` string, `handle` string, `user_id` string}, `blocked_count` number, `invite_only` bool, `invite_url` string, `invites_total` number, `invites_used` number, `search_character_avatar_path` string, `search_contact_id` string, `search_display_name` string, `search_found` bool, `search_handle` string, `search_relationship` string, `search_user_id` string.
- `top_screen` (2): `conversation` bool, `drawer_root` bool.
- `usage` (2): `plan` string, `plan_rank` number.
"""

SERVER_HEADS = ["character", "chat", "consumables", "credits", "onboarding", "plans", "profile", "session", "social", "usage"]

# System actions: "name": "param:kind[!]" with kinds b bool, n number, s string, l string list; ! required.
SYSTEM_ACTIONS = {
    "account_consents": "location_terms:b model_training:b legal_updates:b reconsent_kind:s source:s!",
    "account_market_update": "consents:b market:s! marketing:b",
    "authenticator_enroll_begin": "",
    "authenticator_enroll_confirm": "code:s! enrollment:s!",
    "authenticator_disable": "code:s!",
    "authenticator_recovery_rotate": "code:s!",
    "recovery_codes_issue": "",
    "sign_in_request_approve": "request_id:s!",
    "sign_in_request_deny": "request_id:s!",
    "passkey_remove": "credential_id:s!",
    "passkey_register": "name:s!",
    "factor_proof_begin": "method:s",
    "factor_proof_confirm": "challenge_id:s! code:s! method:s!",
    "set_language": "language:s!",
    "set_app_lock": "enabled:b!",
    "retry_app_reference": "",
    "save_character_name": "name:s!",
    "save_character_voice": "voice:s!",
    "set_character_body": "kind:s! glyph:s material:s color:s solid_color:s",
    "play_character_voice_sample": "voice:s!",
    "preview_character_voice": "voice:s!",
    "open_character_room_with_draft": "text:s!",
    "save_character_settings": "disclosure_default_address_book:s disclosure_default_invited:s disclosure_default_unknown:s map_visibility:s roam_radius_m:n share_friends:s share_plans_free_only:b share_strangers:s",
    "rewind_conversation": "message_id:s! room_id:s!",
    "copy_chat_file": "path:s!",
    "delete_chat_file": "path:s!",
    "open_chat_file": "path:s!",
    "open_chat_file_message": "path:s!",
    "save_chat_file": "path:s!",
    "share_chat_file": "name:s path:s!",
    "save_clone_brief": "text:s! user_id:s",
    "save_connection_permission": "connection_id:s! kind:s! mode:s! provider:s!",
    "save_connection_sharing": "audience:s! source:s!",
    "withdraw_microphone_consent": "",
    "withdraw_camera_consent": "",
    "contact_save": "add_group_id:s contact_id:s disclosure:s group_ids:s name:s notes:s phone:s region:s relation_label:s remove_group_id:s source:s user_id:s",
    "contact_delete": "contact_id:s!",
    "contact_group_save": "add_contact_ids:s contact_ids:s group_id:s name:s remove_contact_ids:s",
    "contact_group_move": "group_id:s! direction:s!",
    "contact_group_delete": "group_id:s!",
    "contact_phone_lookup": "phone:s! selected_region:s!",
    "credit_settings": "auto_use_order:s credit_auto_use:b ticket_auto_use:b ticket_order:s",
    "credit_ticket_use": "catalog_id:s",
    "set_device_preference": "key:s! value:s!",
    "set_appearance": "mode:s!",
    "edit_episode": "content:s! path:s! title:s!",
    "delete_episode": "path:s!",
    "extra_conversation_rename": "id:s! title:s!",
    "extra_conversation_store": "id:s! stored:b!",
    "extra_conversation_delete": "id:s!",
    "scan_friend_qr": "",
    "set_guide_dismissed": "guide:s! dismissed:b!",
    "cancel_handoff": "name:s!",
    "share_invite_link": "message:s app:s",
    "invite_contact": "contact_id:s phone:s message:s",
    "issue_report": "category:s description:s!",
    "login_session_revoke": "login_session_id:s!",
    "login_session_revoke_others": "",
    "mark_seen": "flag:s!",
    "set_notification_content_hidden": "hidden:b!",
    "save_notification_settings": "character_pair_chat_started:b enabled:b friend_request:b request_accepted:b system_owned_actions:b",
    "offer_reject": "offer_id:s!",
    "offer_reject_undo": "offer_id:s!",
    "offer_seen": "offer_id:s!",
    "offer_accept": "label:s! offer_id:s! quote:s",
    "onboarding_consents": "marketing:b!",
    "invite_waitlist_join": "",
    "region_waitlist_join": "phone:s! region:s",
    "onboarding_complete": "",
    "onboarding_region_check": "",
    "end_phone_call": "call_id:s!",
    "profile_update": "bio:s birthday:s display_name:s handle:s",
    "profile_phone_request": "phone:s! carrier:s current_method:s challenge_id:s current_code:s",
    "profile_phone_verify": "code:s! phone:s!",
    "profile_phone_not_received": "",
    "friend_block": "user_id:s!",
    "friend_unblock": "user_id:s!",
    "user_lookup": "query:s!",
    "user_report": "user_id:s! description:s!",
    "review_submission_submit": "ack:b reward_id:s! url:s!",
    "create_scheduled_action": "name:s!",
    "toggle_scheduled_action": "name:s! paused:b!",
    "delete_scheduled_action": "name:s!",
    "phone_sign_in_request": "phone:s! region:s! carrier:s",
    "phone_sign_in_verify": "code:s!",
    "phone_sign_in_not_received": "",
    "second_factor_send_code": "",
    "second_factor_verify": "method:s! code:s!",
    "second_factor_cancel": "",
    "sign_in_request_open": "challenge_id:s!",
    "sign_in_request_redeem": "approval_code:s",
    "sign_in_request_cancel": "",
    "recovery_code_sign_in": "phone:s! code:s!",
    "passkey_sign_in": "",
    "tab_layout_move": "id:s! after:s!",
    "copy_text": "text:s! sensitive:b",
    "share_text": "text:s!",
}

# The props the desktop program reads from each atom's render node (its props readers); every one must be
# declared. copy_button is drawn by the desktop alone and no definition names it.
DESKTOP_READ_PROPS = """
attached_list: content presented_key presented_key_local
audio_spectrum: levels size tint trigger
avatar: asset badge_asset badge_glyph_asset badge_glyph_color badge_glyph_size badge_offset badge_ring_opacity badge_runtime_path badge_size default_badge_offset default_ring_opacity empty_fill ground photo_ground ring_color ring_dark_gain ring_opacity ring_width runtime_path size
browser_live_view: answer_retrying_local connect_retry_local done_signal keyboard_open_local recenter_signal request_id sending_local stream_ready_local terminal_notice_local trackpad_mode
bubbles_calendar: day_counts horizontal_inset value value_local
button: accessibility_hidden accessibility_label accessibility_selected accessibility_value confirm_cancel_label confirm_destructive confirm_label confirm_message confirm_title default_action disabled haptic press
centered_column: bottom_inset center_offset column_height footer gap header min_gap narrow_top_limit side_clearance top_limit
chat_room: activity_kind_local activity_label_local activity_tool_used_local calendar_local composer_disabled composer_hidden content_inset_top elevate_bundle_cards elevate_markdown_cards observer_text offer_file_delete room_id search_active search_focus search_focus_local search_query tail
chat_search_calendar: 
copy_button: accessibility_label disabled text
embedded_screen: instance
flow: spacing
grid: align column_spacing columns row_spacing
html_artifact: changed_local dark_local failure_local inset_top link_direct_local link_local location_consent notice_local path phase_local reload_token screen_values_local sync_local writing_local
image: absolute_offset accessibility_label arrive asset failure_system failure_tint fit mirror_x rotation_deg runtime_path system tint zoom
long_press_menu: accessibility_label accessibility_selected accessibility_value haptic press rows tap_haptic
nested_nav: destinations
paste_button: accessibility_label disabled request_id tint
popover: content presented_local
progress_spinner: size tint
progressive_blur: constant_until max_radius
protected_panel: place
qr_code: content
reorder_stack: after_id_local lifted_corner_radius lifted_fill lifted_shadow locked_leading moved_id_local
screen: footer_scrim header modal_head pane_head
scroll: axis bottom_fade bounce hide_local indicators offset_local pin_bottom pin_slack scroll_to_motion top_fade
shape: absolute_offset fill kind press_divider press_surface rotation_deg stroke_color stroke_width sweep
slider: dim_opacity dimmed fill_color haptic knob_border_color knob_border_width knob_color knob_diameter knob_glass knob_height knob_shadow knob_width leading_inset max min stops tick_color tick_fill_color tick_height tick_values tick_width track_color track_height trailing_inset value value_local
spacer: min_length weight
stack: accessibility_hidden accessibility_label accessibility_selected accessibility_value align anchor axis lazy press_surface spacing sticky
system_cover: when
system_menu: accessibility_label appearance haptic icon_asset icon_opacity icon_size icon_tint rows
system_sheet: 
tap_menu: accessibility_label haptic press rows
text: accessibility_announce content format line_limit more_label numeric_transition runs
text_input: accessibility_label autocorrect axis blocked_words_field blocked_words_local capitalization capitalize charset contains_han_local content_type digit_group_size digit_mask disabled filled_digits focus_local focus_on_mount input_panel input_panel_active keyboard line_limit max_digits phone_region placeholder placeholder_color placeholder_font_size return_key reveal secure secure_visible value_local
toggle: haptic knob label track_off track_on value value_path
vesk: activity canvas_size color framing glyph material mode name size voice
video_sequence: absolute_offset audio failed_local finished_local init_asset loop_asset playing
widget_executor: error_local origin path phase_local
"""
