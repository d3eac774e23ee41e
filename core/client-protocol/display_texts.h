#pragma once

// Names the chat side shows: the title a chat room is listed under, the name
// of a room's peer, and the display text chosen among a record's own text,
// the caller's text and the fixed texts for the user and for a deleted user.
// Fixed texts come from the native string tables in the given language
// (0 "en", 1 "ko", 2 "ja", 3 "tr", 4 "zh-Hant").
//
// Pure; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::client_protocol {

// A room's kind word, compared exactly; any other word (the empty one
// included) is `unknown`. The numbers are the kinds' own.
enum class RoomKind : std::uint8_t {
  character = 0,
  direct = 1,
  group = 2,
  character_direct = 3,
  character_pair = 4,
  unknown = 5,
};
[[nodiscard]] RoomKind parse_room_kind(std::string_view text);

// The peer's profile as the room names it.
struct RoomPeerProfile {
  std::optional<std::string> user_id;
  std::optional<std::string> handle;
  std::optional<std::string> display_name;
  std::optional<std::string> character_name;
};

// What the titles read of a room of the room list.
// TODO: the chat models' room record gives these members once it is built;
// until then callers fill this record from the room they hold.
struct RoomNaming {
  std::string kind;
  std::optional<std::string> title;
  std::optional<RoomPeerProfile> peer;
  // A character_direct room names its peer as a person, not as a character.
  bool peer_named_as_person = false;
};

// A profile's label: its display name, else "@" and its handle, else the
// deleted-user text.
[[nodiscard]] std::string profile_label(const RoomPeerProfile& profile, std::uint8_t language);

// The listing title: `fallback` without a room and for a character room;
// the peer's name for direct, character_direct and character_pair rooms; the
// room's own title, or the empty text, for group and unknown rooms.
[[nodiscard]] std::string room_title(const RoomNaming* room, std::string_view fallback, std::uint8_t language);

// The peer's name: a character_pair room names the partner's agent (or a
// deleted user's agent without a profile); a character_direct room not named
// as a person takes the peer's character name when it has one; otherwise the
// profile's label, or the deleted-user text without a profile.
[[nodiscard]] std::string room_peer_title(const RoomNaming& room, std::uint8_t language);

// The text a record shows for a person.
struct DisplayText {
  struct Own {
    std::string text;
  };
  struct Given {};
  struct Me {};
  struct DeletedUser {};
  std::variant<Own, Given, Me, DeletedUser> choice;

  [[nodiscard]] std::string resolve(std::string_view given, std::uint8_t language) const;
};

// The composer's ten labels in one language.
struct ComposerLabels {
  std::string send;
  std::string voice_chat;
  std::string cancel_reply;
  std::string add_attachment;
  std::string photos;
  std::string camera;
  std::string files;
  std::string remove_attachment;
  std::string retry;
  std::string insert_pasted_text;

  [[nodiscard]] static ComposerLabels in_language(std::uint8_t language);
};

// The label over the message the composer replies to: "Reply to" its
// author's display name when it has a non-empty one, "Reply to me" for the
// user's own message (role "user"), else "Reply to" the account character's
// name (empty without one).
// TODO: the composer keeps the replied message record beside this label once
// the chat models' message record is built; callers pass its two members.
[[nodiscard]] std::string composer_reply_label(const std::optional<std::string>& author_display_name,
                                               std::string_view role,
                                               const std::optional<std::string>& character_name,
                                               std::uint8_t language);

}  // namespace tavrin::client_protocol
