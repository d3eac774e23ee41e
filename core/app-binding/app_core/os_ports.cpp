#include "core/app-binding/app_core/os_ports.h"

namespace tavrin::app_core {

std::vector<std::uint8_t> OsPorts::empty_required_slots() const {
  const bool filled[] = {
      core_log != nullptr,              proxy != nullptr,
      device_only_secrets != nullptr,   user_confirmation_key != nullptr,
      web_authentication != nullptr,    locale != nullptr,
      region_names != nullptr,          drawing_thread != nullptr,
      accessibility != nullptr,         idle_time != nullptr,
      no_op_text != nullptr,            call_audio_backend != nullptr,
      microphone_access != nullptr,     voice_sample != nullptr,
      location != nullptr,              os_surfaces != nullptr,
      notification_permission != nullptr, owner_authentication != nullptr,
      secure_key_store != nullptr,      date_time_formatting != nullptr,
      protected_screens != nullptr,     clipboard_write != nullptr,
      chat_file_hand_off != nullptr,    chat_files != nullptr,
      concealed_clipboard != nullptr,   text_share != nullptr,
      app_language_record != nullptr,   window_alerts != nullptr,
      surfaces != nullptr,              account_ended != nullptr,
      delivered_notifications != nullptr, app_icon_badge != nullptr,
      app_icon != nullptr,              window_raise != nullptr,
      call_standing != nullptr,         os_roots != nullptr,
      chat_photo_encoding != nullptr,   chat_photos != nullptr,
      camera_access != nullptr,         photo_qr != nullptr,
      camera_view != nullptr,           chat_video != nullptr,
      issue_media_pick != nullptr,      call_audio_stream != nullptr,
      dictation != nullptr,             /* 46 optional */ true,
      app_lock != nullptr,              /* 48 optional */ true,
      /* 49 always empty */ true,       protected_panels != nullptr,
      /* 51 optional */ true,
  };
  static_assert(sizeof filled == 51);
  std::vector<std::uint8_t> empty;
  for (std::uint8_t slot = 0; slot < 51; ++slot) {
    if (!filled[slot]) empty.push_back(static_cast<std::uint8_t>(slot + 1));
  }
  return empty;
}

std::vector<std::uint8_t> OsPorts::empty_optional_slots() const {
  std::vector<std::uint8_t> empty;
  if (!artifact_preview) empty.push_back(46);
  if (!text_line_measuring) empty.push_back(48);
  empty.push_back(49);
  if (!glyph_picture_drawing) empty.push_back(51);
  return empty;
}

}  // namespace tavrin::app_core
