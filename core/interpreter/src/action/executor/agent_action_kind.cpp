#include "core/interpreter/src/action/executor/agent_action_kind.h"

namespace tavrin::interpreter::action {
namespace {

constexpr std::uint8_t kNever = 255;

struct KindRow {
  std::string_view name;
  std::uint8_t capability;
};

// Indexed by the kind's number.
constexpr std::array<KindRow, kAgentActionKindCount> kKinds{{
    {"push_screen", kNever},
    {"replace_top", kNever},
    {"pop", kNever},
    {"close_surface", kNever},
    {"select_tab", kNever},
    {"select_tab_id", kNever},
    {"present_overlay", kNever},
    {"dismiss_overlay", kNever},
    {"system_action", capability::server},
    {"server_action", capability::server},
    {"send_text", capability::server},
    {"answer_card", capability::server},
    {"tell_character", capability::server},
    {"tap_prompt", capability::server},
    {"reload", kNever},
    {"reload_embedded", kNever},
    {"request_permission", capability::os},
    {"open_url", capability::os},
    {"open_os_settings", capability::os},
    {"os_sheet", capability::os},
    {"open_required_update", capability::os},
    {"open_update", capability::os},
    {"sign_in_apple", capability::account},
    {"sign_in_google", capability::account},
    {"sign_in_kakao", capability::account},
    {"sign_in_line", capability::account},
    {"sign_out", capability::account},
    {"delete_account", capability::account},
    {"retry_boot", capability::account},
    {"onboarding_submit", capability::onboarding},
    {"onboarding_advance", capability::onboarding},
    {"onboarding_back", capability::onboarding},
    {"onboarding_choose_country", capability::onboarding},
    {"set_local", kNever},
    {"set_member", kNever},
    {"haptic", kNever},
    {"scroll_to", kNever},
    {"scroll_to_top", kNever},
    {"delay", kNever},
    {"detach", kNever},
    {"sequence", kNever},
    {"remount", kNever},
    {"integration_disconnect", capability::connections},
    {"connection_disconnect", capability::connections},
    {"hang_up_call", capability::chrome},
    {"toggle_call_mute", capability::chrome},
    {"choose_call_audio_device", capability::chrome},
    {"open_app_reference", capability::chrome},
    {"open_photo_viewer", capability::chrome},
    {"attachment_cancel", capability::chrome},
    {"attachment_retry", capability::chrome},
    {"chat_search_step", capability::chrome},
    {"minimize_call", kNever},
    {"expand_call", kNever},
    {"secure_run", capability::secure},
    {"authenticate_device_owner", capability::device_owner},
}};

}  // namespace

std::optional<AgentActionKind> parse_kind(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i].name == name) return static_cast<AgentActionKind>(i);
  }
  return std::nullopt;
}

std::string_view name_of(AgentActionKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kKinds.size() ? kKinds[index].name : std::string_view{};
}

std::optional<std::uint8_t> capability_of(AgentActionKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= kKinds.size() || kKinds[index].capability == kNever) return std::nullopt;
  return kKinds[index].capability;
}

bool is_server_step(AgentActionKind kind) noexcept {
  return kind == AgentActionKind::system_action || kind == AgentActionKind::server_action ||
         kind == AgentActionKind::integration_disconnect || kind == AgentActionKind::secure_run;
}

}  // namespace tavrin::interpreter::action
