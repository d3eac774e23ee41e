#pragma once

// A profile draft that the agent proposes (a new profile text in a chat
// message's app reference), and the lines its card shows.
//
// Plain values and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/json_value.h"
#include "core/client-protocol/user_profile.h"

namespace tavrin::client_protocol::relations {

enum class DraftState : std::uint8_t { committed = 0, draft = 1, other = 2 };

struct ProfileDraft {
  UserProfile profile;             // every field absent without a readable "profile"
  std::optional<std::string> bio;  // never empty
  DraftState state = DraftState::other;

  // "state" "committed" or "draft" (anything else other); the bio from
  // "bio", for a committed draft from "result_ref"."bio" when that is a
  // string.
  [[nodiscard]] static ProfileDraft from_json(const json::JsonValue& object);
  friend bool operator==(const ProfileDraft&, const ProfileDraft&) = default;
};

struct ProfileDraftLine {
  enum class Kind : std::uint8_t { text = 0, character_name = 1, state = 2 };
  Kind kind = Kind::text;
  std::string text;                          // text and character name lines
  DraftState state = DraftState::committed;  // state lines: committed or other
  friend bool operator==(const ProfileDraftLine&, const ProfileDraftLine&) = default;
};

struct ProfileDraftCard {
  UserProfile profile;
  ProfileDraftLine first;
  std::vector<ProfileDraftLine> rest;

  // The display name, the bio, the character name and the state (unless
  // draft), those that apply; nothing when none does.
  [[nodiscard]] static std::optional<ProfileDraftCard> from_draft_object(const json::JsonValue& object);
  friend bool operator==(const ProfileDraftCard&, const ProfileDraftCard&) = default;
};

}  // namespace tavrin::client_protocol::relations
