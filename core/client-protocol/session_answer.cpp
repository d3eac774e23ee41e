#include "core/client-protocol/session_answer.h"

#include <cmath>
#include <limits>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

using json::JsonValue;

// A JSON string, also an empty one.
std::optional<std::string> text(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto found = value->as_str();
  if (!found) return std::nullopt;
  return std::string(*found);
}

// A JSON string of at least one byte.
std::optional<std::string> non_empty(const JsonValue& object, std::string_view key) {
  auto found = text(object, key);
  if (found && found->empty()) return std::nullopt;
  return found;
}

bool flag(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue* value = object.get(key);
  if (value == nullptr) return fallback;
  return value->as_bool().value_or(fallback);
}

std::optional<bool> optional_flag(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  return value == nullptr ? std::nullopt : value->as_bool();
}

// Integers 0 .. 2^63 - 1, fractions truncated toward zero inside that range.
std::optional<std::uint64_t> whole(const JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double truncated = std::trunc(*number);
  // 2^63 is exactly representable; everything from it on is out of range.
  if (truncated < 0 || truncated >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::uint64_t>(truncated);
}

// 0 .. 2,147,483,647 after truncation toward zero.
std::optional<std::uint32_t> small(const JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double truncated = std::trunc(*number);
  if (truncated < 0 || truncated > 2147483647.0) return std::nullopt;
  return static_cast<std::uint32_t>(truncated);
}

JsonValue object_or_empty(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  if (value != nullptr && value->is_object()) return *value;
  return JsonValue::from_object(json::JsonObject{});
}

std::vector<std::string> text_list(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto* items = value == nullptr ? nullptr : value->as_array();
  if (items == nullptr) return {};
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const auto& item : *items) {
    const auto found = item.as_str();
    if (!found) return {};
    out.emplace_back(*found);
  }
  return out;
}

std::vector<JsonValue> value_list(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  const auto* items = value == nullptr ? nullptr : value->as_array();
  if (items == nullptr) return {};
  return *items;
}

std::optional<JsonValue> present_value(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.get(key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  return *value;
}

std::optional<CallEntrySound> read_call_entry_sound(const JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto name = text(*value, "name");
  auto sha256 = text(*value, "sha256");
  auto bytes = whole(value->get("bytes"));
  auto calls = text(*value, "calls");
  auto devices = text(*value, "devices");
  if (!name || !sha256 || !bytes || !calls || !devices) return std::nullopt;
  return CallEntrySound{std::move(*name), std::move(*sha256), *bytes, std::move(*calls), std::move(*devices)};
}

std::optional<VideoAttachmentPolicy> video_policy(const JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto max_bytes = whole(value->get("max_bytes"));
  auto edge = small(value->get("max_long_edge"));
  auto video = small(value->get("video_kbps"));
  auto audio = small(value->get("audio_kbps"));
  auto fps = small(value->get("max_fps"));
  if (!max_bytes || !edge || !video || !audio || !fps) return std::nullopt;
  return VideoAttachmentPolicy{*max_bytes, *edge, *video, *audio, *fps};
}

CharacterBodyKind body_kind(const JsonValue& object) {
  const auto found = text(object, "character_body_kind");
  if (found == "vesk") return CharacterBodyKind::vesk;
  if (found == "solid") return CharacterBodyKind::solid;
  return CharacterBodyKind::standard;
}

std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string missing(std::string_view key) { return "missing " + std::string(key); }

}  // namespace

Expected<SessionAnswer, std::string> SessionAnswer::from_bytes(std::string_view body, std::string_view platform) {
  auto parsed = json::parse_text(body);
  if (!parsed) return tl::unexpected("session response is not JSON: " + parsed.error().message);
  return from_json(*parsed, platform);
}

Expected<SessionAnswer, std::string> SessionAnswer::from_json(const JsonValue& value, std::string_view platform) {
  if (!value.is_object()) return tl::unexpected(std::string("session response is not an object"));
  SessionAnswer out;
  SessionAccount& account = out.account;

  auto entry = text(value, "entry");
  if (!entry) return tl::unexpected(missing("entry"));
  if (*entry == "session") {
    account.entry = EntrySession{};
  } else if (entry->starts_with("flow:") && entry->size() > 5) {
    account.entry = EntryFlow{entry->substr(5)};
  } else {
    return tl::unexpected("unknown entry " + *entry);
  }
  const JsonValue* onboarding = value.get("onboarding");
  if (onboarding == nullptr || !onboarding->is_object()) {
    return tl::unexpected(std::string("onboarding must be an object"));
  }
  account.onboarding = *onboarding;
  const auto revision = whole(value.get("account_rev"));
  if (!revision) return tl::unexpected(std::string("missing account_rev"));
  account.account_rev = *revision;
  auto user_id = text(value, "user_id");
  if (!user_id) return tl::unexpected(missing("user_id"));
  account.user_id = std::move(*user_id);
  account.account_lineage = whole(value.get("account_lineage"));
  account.market = text(value, "market");
  account.character_room_id = non_empty(value, "character_room_id");

  const std::pair<std::string_view, std::string*> credentials[] = {
      {"room", &out.room},
      {"livekit_url", &out.livekit_url},
      {"token", &out.token},
      {"session_id", &out.session_id},
      {"participant_identity", &out.participant_identity},
  };
  for (const auto& [key, field] : credentials) {
    auto found = text(value, key);
    if (!found) return tl::unexpected(missing(key));
    *field = std::move(*found);
  }

  out.tester_eligible = flag(value, "tester_eligible", false);
  out.app_lock_required = flag(value, "app_lock_required", false);
  out.min_build = non_empty(value, std::string(platform) + "_min_build");
  out.motion_pipeline = optional_flag(value, "motion_pipeline");
  out.plan = non_empty(value, "plan");
  out.plan_rank = small(value.get("plan_rank")).value_or(0);
  out.plans = object_or_empty(value, "plans");
  out.consumables = object_or_empty(value, "consumables");
  out.credits = present_value(value, "credits");
  out.client_session_config = object_or_empty(value, "client_session_config");
  out.call_entry_sound = read_call_entry_sound(value.get("call_entry_sound"));
  out.video_attachment_policy = video_policy(value.get("video_attachment_policy"));
  out.character_name = non_empty(value, "character_name");
  out.character_status = present_value(value, "character_status");
  out.character_avatar_url = non_empty(value, "character_avatar_url");
  out.character_voice = non_empty(value, "character_voice");
  out.character_body_kind = body_kind(value);
  out.character_vesk_glyph = non_empty(value, "character_vesk_glyph");
  out.character_vesk_material = non_empty(value, "character_vesk_material");
  out.character_vesk_color = non_empty(value, "character_vesk_color");
  out.character_solid_color = non_empty(value, "character_solid_color");
  out.character_critter_species_name = text(value, "character_critter_species_name");
  out.character_critter_drawn_at = text(value, "character_critter_drawn_at");
  out.character_jars_remaining = small(value.get("character_jars_remaining")).value_or(0);
  out.character_vesk_portrait_version = small(value.get("character_vesk_portrait_version"));
  out.market = text(value, "market").value_or("us");
  out.consent_screen_recorded = flag(value, "consent_screen_recorded", false);
  out.market_change_consent_sheet_enabled = flag(value, "market_change_consent_sheet_enabled", true);
  out.location_consent_required = flag(value, "location_consent_required", false);
  out.location_consent_enforced = flag(value, "location_consent_enforced", false);
  out.location_terms_consented = flag(value, "location_terms_consented", false);
  out.location_terms_withdrawn = flag(value, "location_terms_withdrawn", false);
  out.location_consent_nudges_enabled = flag(value, "location_consent_nudges_enabled", false);
  out.legal_documents = value_list(value, "legal_documents");
  out.legal_updates_pending = flag(value, "legal_updates_pending", false);
  out.flags = object_or_empty(value, "flags");
  out.seen_flags = text_list(value, "seen_flags");
  out.name_suggestions = text_list(value, "name_suggestions");
  out.first_diary_path = non_empty(value, "first_diary_path");
  out.display_name = text(value, "display_name");
  out.handle = text(value, "handle");
  out.profile_avatar_url = text(value, "profile_avatar_url");
  out.profile_url = text(value, "profile_url");
  out.room_key = present_value(value, "room_key");
  return out;
}

bool SessionAnswer::requires_update(std::string_view client_build) const {
  if (!min_build) return false;
  const auto minimum = digits_value(*min_build);
  const auto client = digits_value(client_build);
  return minimum && client && *client < *minimum;
}

}  // namespace tavrin::client_protocol::client_runtime
