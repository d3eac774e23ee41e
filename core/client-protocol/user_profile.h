#pragma once

// The small profile objects through which backend documents name people
// (chat messages and rows, rooms, social records, call and dictation
// answers), the gathering of the profiles one document names, and the
// overlays that lay the latest stored profile of each user over a document
// read back from the mirror.
//
// Plain values and pure functions; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_value.h"

namespace tavrin::client_protocol::relations {

// Every text is a non-empty JSON string, else absent. The last three members
// belong to the chat mirror store; reading leaves them empty.
struct UserProfile {
  std::optional<std::string> user_id;
  std::optional<std::string> handle;
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> character_avatar_url;
  std::optional<std::string> character_name;
  std::vector<std::string> store_list;
  std::optional<std::string> store_text;
  std::uint64_t store_number = 0;

  // Nothing when the value is not an object; a record without a user id is
  // still a record.
  [[nodiscard]] static std::optional<UserProfile> from_json(const json::JsonValue& value);
  friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

// One entry of a people list: the profile (empty when the object does not
// read as one) and whether its "kind" is exactly "character".
struct ProfileEntry {
  UserProfile profile;
  bool character = false;

  // Nothing when the value is not an object.
  [[nodiscard]] static std::optional<ProfileEntry> from_json(const json::JsonValue& value);
  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// How much of a profile a person shares: "profile", "intro", "everyday".
enum class ShareLevel : std::uint8_t { profile = 0, intro = 1, everyday = 2 };
// The level of a string member of sharing settings ("share_strangers",
// "share_friends"), compared exactly; nothing otherwise.
[[nodiscard]] std::optional<ShareLevel> share_level_from_member(const json::JsonValue& object, std::string_view key);

// Stored profiles by user id, in byte order.
using StoredProfiles = std::map<std::string, UserProfile, std::less<>>;

// "profile", "author", then each element of a "members" array: the readable
// ones that have a user id, in that order.
[[nodiscard]] std::vector<UserProfile> profiles_in_document(const json::JsonValue& document);

// The profile object with "handle", "display_name", "avatar_url" and
// "character_avatar_url" set from the stored profile of its "user_id" (an
// empty text for one the stored profile lacks), and "character_name" too when
// the object has a non-empty one. Nothing when the object has no text user id
// or no stored profile has it.
[[nodiscard]] std::optional<json::JsonValue> overlay_profile(const json::JsonValue& object,
                                                             const StoredProfiles& stored);

// A copy of the document with "profile", "author" and every element of a
// "members" array overlaid where a stored profile applies.
[[nodiscard]] json::JsonValue overlay_document(const json::JsonValue& document, const StoredProfiles& stored);

// Every document of the map overlaid; an unchanged copy when nothing is stored.
[[nodiscard]] std::map<std::string, json::JsonValue> overlay_documents(
    const std::map<std::string, json::JsonValue>& documents, const StoredProfiles& stored);

}  // namespace tavrin::client_protocol::relations
