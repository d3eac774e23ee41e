#include "core/client-protocol/app_reference_content.h"

#include <algorithm>

#include "core/base/ascii.h"

namespace tavrin::client_protocol::relations {
namespace {

std::optional<UserProfile> profile_member(const json::JsonValue& data) {
  const json::JsonValue* profile = data.get("profile");
  if (profile == nullptr) return std::nullopt;
  return UserProfile::from_json(*profile);
}

void collect(const UserProfile& profile, std::vector<PictureReference>& out) {
  for (const auto* url : {&profile.avatar_url, &profile.character_avatar_url}) {
    if (!*url) continue;
    auto picture = http_picture(**url);
    if (picture && std::find(out.begin(), out.end(), *picture) == out.end()) out.push_back(std::move(*picture));
  }
}

}  // namespace

std::optional<json::JsonValue> AppReference::data_object() const {
  if (inline_data) {
    if (inline_data->is_object()) return inline_data;
    if (inline_data->is_null()) return std::nullopt;
  }
  if (stored_data && stored_data->is_object()) return stored_data;
  return std::nullopt;
}

std::optional<ProfileDraft> AppReference::profile_draft() const {
  if (kind != "profile-draft") return std::nullopt;
  const auto data = data_object();
  if (!data) return std::nullopt;
  return ProfileDraft::from_json(*data);
}

std::optional<PictureReference> http_picture(std::string_view url) {
  if (ascii::starts_with_ignoring_case(url, "https://"))
    return PictureReference{PictureReference::Scheme::https, std::string(url)};
  if (ascii::starts_with_ignoring_case(url, "http://"))
    return PictureReference{PictureReference::Scheme::http, std::string(url)};
  return std::nullopt;
}

std::optional<AppReferenceContent> AppReferenceContent::read(const AppReference& reference) {
  const auto data = reference.data_object();
  if (!data) return std::nullopt;
  const std::string& kind = reference.kind;
  if (kind == "profile-draft") return AppReferenceContent{ProfileDraft::from_json(*data)};
  if (kind == "user") return AppReferenceContent{UserContent{profile_member(*data)}};
  if (kind == "chat") {
    MembersContent content;
    const json::JsonValue* members = data->get("members");
    if (const auto* items = members == nullptr ? nullptr : members->as_array()) {
      for (const auto& item : *items) {
        if (auto entry = ProfileEntry::from_json(item)) content.members.push_back(std::move(*entry));
      }
    }
    return AppReferenceContent{std::move(content)};
  }
  if (kind == "sharing") {
    if (reference.target) return AppReferenceContent{SharingUserContent{profile_member(*data)}};
    SharingLevelsContent content;
    const auto strangers = share_level_from_member(*data, "share_strangers");
    const auto friends = share_level_from_member(*data, "share_friends");
    if (strangers && friends) content.levels = std::make_pair(*strangers, *friends);
    return AppReferenceContent{content};
  }
  return std::nullopt;
}

std::vector<PictureReference> AppReferenceContent::picture_urls(const AppReference& reference) {
  std::vector<PictureReference> out;
  const auto content = read(reference);
  if (!content) return out;
  if (const auto* draft = std::get_if<ProfileDraft>(&content->value)) {
    collect(draft->profile, out);
  } else if (const auto* user = std::get_if<UserContent>(&content->value)) {
    if (user->profile) collect(*user->profile, out);
  } else if (const auto* members = std::get_if<MembersContent>(&content->value)) {
    for (const auto& member : members->members) collect(member.profile, out);
  } else if (const auto* sharing = std::get_if<SharingUserContent>(&content->value)) {
    if (sharing->profile) collect(*sharing->profile, out);
  }
  return out;
}

}  // namespace tavrin::client_protocol::relations
