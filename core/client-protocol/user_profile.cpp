#include "core/client-protocol/user_profile.h"

#include <utility>

namespace tavrin::client_protocol::relations {
namespace {

using json::JsonValue;

std::optional<std::string> non_empty_text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto text = value == nullptr ? std::nullopt : value->as_str();
  if (!text || text->empty()) return std::nullopt;
  return std::string(*text);
}

JsonValue text_or_empty(const std::optional<std::string>& text) { return JsonValue::from_str(text.value_or("")); }

}  // namespace

std::optional<UserProfile> UserProfile::from_json(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  UserProfile profile;
  profile.user_id = non_empty_text(value, "user_id");
  profile.handle = non_empty_text(value, "handle");
  profile.display_name = non_empty_text(value, "display_name");
  profile.avatar_url = non_empty_text(value, "avatar_url");
  profile.character_avatar_url = non_empty_text(value, "character_avatar_url");
  profile.character_name = non_empty_text(value, "character_name");
  return profile;
}

std::optional<ProfileEntry> ProfileEntry::from_json(const JsonValue& value) {
  if (!value.is_object()) return std::nullopt;
  ProfileEntry entry;
  entry.profile = UserProfile::from_json(value).value_or(UserProfile{});
  const JsonValue* kind = value.get("kind");
  entry.character = kind != nullptr && kind->as_str() == std::optional<std::string_view>("character");
  return entry;
}

std::optional<ShareLevel> share_level_from_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto text = value == nullptr ? std::nullopt : value->as_str();
  if (!text) return std::nullopt;
  if (*text == "profile") return ShareLevel::profile;
  if (*text == "intro") return ShareLevel::intro;
  if (*text == "everyday") return ShareLevel::everyday;
  return std::nullopt;
}

std::vector<UserProfile> profiles_in_document(const JsonValue& document) {
  std::vector<UserProfile> out;
  auto take = [&out](const JsonValue* value) {
    if (value == nullptr) return;
    auto profile = UserProfile::from_json(*value);
    if (profile && profile->user_id) out.push_back(std::move(*profile));
  };
  take(document.get("profile"));
  take(document.get("author"));
  const JsonValue* members = document.get("members");
  if (const auto* items = members == nullptr ? nullptr : members->as_array()) {
    for (const auto& item : *items) take(&item);
  }
  return out;
}

std::optional<JsonValue> overlay_profile(const JsonValue& object, const StoredProfiles& stored) {
  const json::JsonObject* members = object.as_object();
  if (members == nullptr) return std::nullopt;
  const JsonValue* user_id = members->get("user_id");
  const auto id = user_id == nullptr ? std::nullopt : user_id->as_str();
  if (!id) return std::nullopt;
  const auto found = stored.find(*id);
  if (found == stored.end()) return std::nullopt;
  const UserProfile& profile = found->second;
  json::JsonObject copy = *members;
  copy.insert("handle", text_or_empty(profile.handle));
  copy.insert("display_name", text_or_empty(profile.display_name));
  copy.insert("avatar_url", text_or_empty(profile.avatar_url));
  copy.insert("character_avatar_url", text_or_empty(profile.character_avatar_url));
  if (non_empty_text(object, "character_name")) copy.insert("character_name", text_or_empty(profile.character_name));
  return JsonValue::from_object(std::move(copy));
}

JsonValue overlay_document(const JsonValue& document, const StoredProfiles& stored) {
  const json::JsonObject* members = document.as_object();
  if (members == nullptr) return document;
  json::JsonObject copy = *members;
  for (const char* key : {"profile", "author"}) {
    const JsonValue* value = members->get(key);
    if (value == nullptr) continue;
    if (auto overlaid = overlay_profile(*value, stored)) copy.insert(key, std::move(*overlaid));
  }
  const JsonValue* list = members->get("members");
  if (const auto* items = list == nullptr ? nullptr : list->as_array()) {
    json::JsonArray overlaid;
    overlaid.reserve(items->size());
    for (const auto& item : *items) {
      auto changed = overlay_profile(item, stored);
      overlaid.push_back(changed ? std::move(*changed) : item);
    }
    copy.insert("members", JsonValue::from_vec(std::move(overlaid)));
  }
  return JsonValue::from_object(std::move(copy));
}

std::map<std::string, JsonValue> overlay_documents(const std::map<std::string, JsonValue>& documents,
                                                   const StoredProfiles& stored) {
  if (stored.empty()) return documents;
  std::map<std::string, JsonValue> out;
  for (const auto& [key, document] : documents) out.emplace_hint(out.end(), key, overlay_document(document, stored));
  return out;
}

}  // namespace tavrin::client_protocol::relations
