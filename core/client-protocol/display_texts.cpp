#include "core/client-protocol/display_texts.h"

#include "core/native-strings/native_strings.h"

namespace tavrin::client_protocol {

namespace {

using native_strings::NativeKey;

std::string deleted_user(std::uint8_t language) { return native_strings::text(NativeKey::Common_deletedUser, language); }

}  // namespace

RoomKind parse_room_kind(std::string_view text) {
  if (text == "character") return RoomKind::character;
  if (text == "direct") return RoomKind::direct;
  if (text == "group") return RoomKind::group;
  if (text == "character_direct") return RoomKind::character_direct;
  if (text == "character_pair") return RoomKind::character_pair;
  return RoomKind::unknown;
}

std::string profile_label(const RoomPeerProfile& profile, std::uint8_t language) {
  if (profile.display_name) return *profile.display_name;
  if (profile.handle) return "@" + *profile.handle;
  return deleted_user(language);
}

std::string room_title(const RoomNaming* room, std::string_view fallback, std::uint8_t language) {
  if (room == nullptr) return std::string(fallback);
  switch (parse_room_kind(room->kind)) {
    case RoomKind::direct:
    case RoomKind::character_direct:
    case RoomKind::character_pair:
      return room_peer_title(*room, language);
    case RoomKind::group:
    case RoomKind::unknown:
      return room->title.value_or(std::string());
    case RoomKind::character:
      break;
  }
  return std::string(fallback);
}

std::string room_peer_title(const RoomNaming& room, std::uint8_t language) {
  const RoomKind kind = parse_room_kind(room.kind);
  if (kind == RoomKind::character_pair) {
    if (!room.peer) return native_strings::text(NativeKey::Common_deletedUserTavrin, language);
    return native_strings::text(NativeKey::Common_ownerTavrin, language, {profile_label(*room.peer, language)});
  }
  if (!room.peer) return deleted_user(language);
  if (kind == RoomKind::character_direct && !room.peer_named_as_person && room.peer->character_name) {
    return *room.peer->character_name;
  }
  return profile_label(*room.peer, language);
}

std::string DisplayText::resolve(std::string_view given, std::uint8_t language) const {
  if (const auto* own = std::get_if<Own>(&choice)) return own->text;
  if (std::holds_alternative<Given>(choice)) return std::string(given);
  if (std::holds_alternative<Me>(choice)) return native_strings::text(NativeKey::Common_me, language);
  return deleted_user(language);
}

ComposerLabels ComposerLabels::in_language(std::uint8_t language) {
  const auto text = [language](NativeKey key) { return native_strings::text(key, language); };
  return ComposerLabels{.send = text(NativeKey::Composer_send),
                        .voice_chat = text(NativeKey::Common_voiceChat),
                        .cancel_reply = text(NativeKey::Composer_cancelReply),
                        .add_attachment = text(NativeKey::Composer_addAttachment),
                        .photos = text(NativeKey::Composer_photos),
                        .camera = text(NativeKey::Composer_camera),
                        .files = text(NativeKey::Composer_files),
                        .remove_attachment = text(NativeKey::Composer_removeAttachment),
                        .retry = text(NativeKey::Common_retry),
                        .insert_pasted_text = text(NativeKey::Composer_insertPastedText)};
}

std::string composer_reply_label(const std::optional<std::string>& author_display_name, std::string_view role,
                                 const std::optional<std::string>& character_name, std::uint8_t language) {
  if (author_display_name && !author_display_name->empty()) {
    return native_strings::text(NativeKey::Feed_replyTo, language, {*author_display_name});
  }
  if (role == "user") return native_strings::text(NativeKey::Feed_replyToMe, language);
  return native_strings::text(NativeKey::Feed_replyTo, language, {character_name.value_or(std::string())});
}

}  // namespace tavrin::client_protocol
