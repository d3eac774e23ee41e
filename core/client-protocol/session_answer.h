#pragma once

// The answer to a session request: the signed-in account, the character, the
// plan and consents, the driver's tuning and the call room's credentials.
// `SessionAnswer::from_bytes` reads the body into a record or a failure text;
// the reader is pure, keeps nothing and logs nothing.
//
// Plain values; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/base/json_value.h"

namespace tavrin::client_protocol::client_runtime {

// The account entry: the session, or a named flow.
struct EntrySession {
  friend bool operator==(const EntrySession&, const EntrySession&) = default;
};
struct EntryFlow {
  std::string name;
  friend bool operator==(const EntryFlow&, const EntryFlow&) = default;
};
using AccountEntry = std::variant<EntrySession, EntryFlow>;

// The account part of the answer.
// TODO: the onboarding object is kept as it came until the onboarding state
// reader of the account documents is built.
struct SessionAccount {
  AccountEntry entry;
  json::JsonValue onboarding;
  std::uint64_t account_rev = 0;
  std::string user_id;
  std::optional<std::uint64_t> account_lineage;
  std::optional<std::string> market;
  std::optional<std::string> character_room_id;
};

struct CallEntrySound {
  std::string name;
  std::string sha256;
  std::uint64_t bytes = 0;
  std::string calls;
  std::string devices;
  friend bool operator==(const CallEntrySound&, const CallEntrySound&) = default;
};

struct VideoAttachmentPolicy {
  std::uint64_t max_bytes = 0;
  std::uint32_t max_long_edge = 0;
  std::uint32_t video_kbps = 0;
  std::uint32_t audio_kbps = 0;
  std::uint32_t max_fps = 0;
  friend bool operator==(const VideoAttachmentPolicy&, const VideoAttachmentPolicy&) = default;
};

enum class CharacterBodyKind : std::uint8_t { standard = 0, vesk = 1, solid = 2 };

struct SessionAnswer {
  SessionAccount account;
  std::string room;
  std::string livekit_url;
  std::string token;
  std::string session_id;
  std::string participant_identity;
  bool tester_eligible = false;
  bool app_lock_required = false;
  std::optional<std::string> min_build;
  std::optional<bool> motion_pipeline;
  std::optional<std::string> plan;
  std::uint32_t plan_rank = 0;
  json::JsonValue plans;
  json::JsonValue consumables;
  // TODO: the credits and character status records are read by the sign-in
  // side's readers; until they are built the values are kept as they came
  // (absent when the key is absent or null).
  std::optional<json::JsonValue> credits;
  json::JsonValue client_session_config;
  std::optional<CallEntrySound> call_entry_sound;
  std::optional<VideoAttachmentPolicy> video_attachment_policy;
  std::optional<std::string> character_name;
  std::optional<json::JsonValue> character_status;
  std::optional<std::string> character_avatar_url;
  std::optional<std::string> character_voice;
  CharacterBodyKind character_body_kind = CharacterBodyKind::standard;
  std::optional<std::string> character_vesk_glyph;
  std::optional<std::string> character_vesk_material;
  std::optional<std::string> character_vesk_color;
  std::optional<std::string> character_solid_color;
  std::optional<std::string> character_critter_species_name;
  std::optional<std::string> character_critter_drawn_at;
  std::uint32_t character_jars_remaining = 0;
  std::optional<std::uint32_t> character_vesk_portrait_version;
  std::string market = "us";
  bool consent_screen_recorded = false;
  bool market_change_consent_sheet_enabled = true;
  bool location_consent_required = false;
  bool location_consent_enforced = false;
  bool location_terms_consented = false;
  bool location_terms_withdrawn = false;
  bool location_consent_nudges_enabled = false;
  std::vector<json::JsonValue> legal_documents;
  bool legal_updates_pending = false;
  json::JsonValue flags;
  std::vector<std::string> seen_flags;
  std::vector<std::string> name_suggestions;
  std::optional<std::string> first_diary_path;
  std::optional<std::string> display_name;
  std::optional<std::string> handle;
  std::optional<std::string> profile_avatar_url;
  std::optional<std::string> profile_url;
  // Kept whenever the key is present and not null.
  std::optional<json::JsonValue> room_key;

  // Fails with "session response is not JSON: " and the reader's fault text.
  [[nodiscard]] static Expected<SessionAnswer, std::string> from_bytes(std::string_view body,
                                                                       std::string_view platform);
  [[nodiscard]] static Expected<SessionAnswer, std::string> from_json(const json::JsonValue& value,
                                                                      std::string_view platform);
  // True only when both builds are all ASCII digits, fit 64 bits, and the
  // client build is smaller than the answer's minimum build.
  [[nodiscard]] bool requires_update(std::string_view client_build) const;
};

}  // namespace tavrin::client_protocol::client_runtime
