#pragma once

// The content of a chat message's app reference for the kinds that show
// people (a profile draft, a user, a chat's members, the sharing settings),
// the distinct picture addresses of that content, and the profile draft of a
// reference. The data object is the reference's inline data when it is an
// object, else its stored data; inline data that is null hides both.
//
// Plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/profile_draft.h"
#include "core/client-protocol/user_profile.h"

namespace tavrin::client_protocol::relations {

struct AppReference {
  // "profile-draft", "user", "world", "chat", "friends", "sharing", "call"
  // or "mini-app".
  std::string kind;
  std::optional<std::string> target;
  std::optional<json::JsonValue> inline_data;
  std::optional<json::JsonValue> stored_data;

  [[nodiscard]] std::optional<json::JsonValue> data_object() const;
  // Only for "profile-draft" with a data object.
  [[nodiscard]] std::optional<ProfileDraft> profile_draft() const;
};

struct UserContent {
  std::optional<UserProfile> profile;
  friend bool operator==(const UserContent&, const UserContent&) = default;
};
struct MembersContent {
  std::vector<ProfileEntry> members;
  friend bool operator==(const MembersContent&, const MembersContent&) = default;
};
struct SharingLevelsContent {
  // (with strangers, with friends); none unless both read.
  std::optional<std::pair<ShareLevel, ShareLevel>> levels;
  friend bool operator==(const SharingLevelsContent&, const SharingLevelsContent&) = default;
};
struct SharingUserContent {
  std::optional<UserProfile> profile;
  friend bool operator==(const SharingUserContent&, const SharingUserContent&) = default;
};

// An http or https picture address and which of the two it is.
struct PictureReference {
  enum class Scheme : std::uint8_t { http = 0, https = 1 };
  Scheme scheme = Scheme::https;
  std::string url;
  friend bool operator==(const PictureReference&, const PictureReference&) = default;
};

// "http://" or "https://" at the start, letters in any case; else none.
[[nodiscard]] std::optional<PictureReference> http_picture(std::string_view url);

struct AppReferenceContent {
  std::variant<ProfileDraft, UserContent, MembersContent, SharingLevelsContent, SharingUserContent> value;

  // None without a data object and for the kinds that show nobody.
  [[nodiscard]] static std::optional<AppReferenceContent> read(const AppReference& reference);
  // The avatar and character avatar addresses of the content's profiles, in
  // content order, each http or https address once.
  [[nodiscard]] static std::vector<PictureReference> picture_urls(const AppReference& reference);

  friend bool operator==(const AppReferenceContent&, const AppReferenceContent&) = default;
};

}  // namespace tavrin::client_protocol::relations
