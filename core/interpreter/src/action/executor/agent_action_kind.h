#pragma once

// The closed set of agent action kinds that agent-page definitions can use:
// their numbers, names and the capability class the executor asks the
// application side for before it hands a request over.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::interpreter::action {

enum class AgentActionKind : std::uint8_t {
  push_screen = 0,
  replace_top,
  pop,
  close_surface,
  select_tab,
  select_tab_id,
  present_overlay,
  dismiss_overlay,
  system_action,
  server_action,
  send_text,
  answer_card,
  tell_character,
  tap_prompt,
  reload,
  reload_embedded,
  request_permission,
  open_url,
  open_os_settings,
  os_sheet,
  open_required_update,
  open_update,
  sign_in_apple,
  sign_in_google,
  sign_in_kakao,
  sign_in_line,
  sign_out,
  delete_account,
  retry_boot,
  onboarding_submit,
  onboarding_advance,
  onboarding_back,
  onboarding_choose_country,
  set_local,
  set_member,
  haptic,
  scroll_to,
  scroll_to_top,
  delay,
  detach,
  sequence,
  remount,
  integration_disconnect,
  connection_disconnect,
  hang_up_call,
  toggle_call_mute,
  choose_call_audio_device,
  open_app_reference,
  open_photo_viewer,
  attachment_cancel,
  attachment_retry,
  chat_search_step,
  minimize_call,
  expand_call,
  secure_run,
  authenticate_device_owner,
};

inline constexpr std::size_t kAgentActionKindCount = 56;

// Capability classes the application side may or may not take.
namespace capability {
inline constexpr std::uint8_t server = 0;
inline constexpr std::uint8_t os = 1;
inline constexpr std::uint8_t account = 2;
inline constexpr std::uint8_t onboarding = 3;
inline constexpr std::uint8_t secure = 4;
inline constexpr std::uint8_t connections = 5;
inline constexpr std::uint8_t chrome = 6;
inline constexpr std::uint8_t device_owner = 7;
}  // namespace capability

// The kind of an exact name; none for any other text.
[[nodiscard]] std::optional<AgentActionKind> parse_kind(std::string_view name) noexcept;
[[nodiscard]] std::string_view name_of(AgentActionKind kind) noexcept;
// The capability class the kind asks for; none for kinds that never ask.
[[nodiscard]] std::optional<std::uint8_t> capability_of(AgentActionKind kind) noexcept;
// Kinds whose step calls the backend: an instance with such a chain parked
// for a node event counts as having a server call in progress.
[[nodiscard]] bool is_server_step(AgentActionKind kind) noexcept;

}  // namespace tavrin::interpreter::action
