#include "core/client-protocol/profile_draft.h"

#include <utility>

namespace tavrin::client_protocol::relations {
namespace {

std::optional<std::string> string_member(const json::JsonValue* object, std::string_view key) {
  const json::JsonValue* value = object == nullptr ? nullptr : object->get(key);
  const auto text = value == nullptr ? std::nullopt : value->as_str();
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

ProfileDraft ProfileDraft::from_json(const json::JsonValue& object) {
  ProfileDraft draft;
  const auto state = string_member(&object, "state");
  if (state == "committed") {
    draft.state = DraftState::committed;
  } else if (state == "draft") {
    draft.state = DraftState::draft;
  }
  std::optional<std::string> bio;
  if (draft.state == DraftState::committed) bio = string_member(object.get("result_ref"), "bio");
  if (!bio) bio = string_member(&object, "bio");
  if (bio && !bio->empty()) draft.bio = std::move(bio);
  if (const json::JsonValue* profile = object.get("profile")) {
    draft.profile = UserProfile::from_json(*profile).value_or(UserProfile{});
  }
  return draft;
}

std::optional<ProfileDraftCard> ProfileDraftCard::from_draft_object(const json::JsonValue& object) {
  ProfileDraft draft = ProfileDraft::from_json(object);
  using Kind = ProfileDraftLine::Kind;
  std::vector<ProfileDraftLine> lines;
  if (draft.profile.display_name) lines.push_back({Kind::text, *draft.profile.display_name, DraftState::committed});
  if (draft.bio) lines.push_back({Kind::text, *draft.bio, DraftState::committed});
  if (draft.profile.character_name) {
    lines.push_back({Kind::character_name, *draft.profile.character_name, DraftState::committed});
  }
  if (draft.state != DraftState::draft) lines.push_back({Kind::state, {}, draft.state});
  if (lines.empty()) return std::nullopt;
  ProfileDraftCard card;
  card.profile = std::move(draft.profile);
  card.first = std::move(lines.front());
  card.rest.assign(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
  return card;
}

}  // namespace tavrin::client_protocol::relations
