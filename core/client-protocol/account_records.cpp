#include "core/client-protocol/account_records.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/client-protocol/text_readers.h"

namespace tavrin::client_protocol {
namespace {

constexpr double kLargestCount = 2147483647.0;

// A number that, cut toward zero, lies in 0..2147483647.
std::optional<std::uint32_t> count_of(const json::JsonValue* value) {
  const auto number = value != nullptr ? value->as_number() : std::nullopt;
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double cut = std::trunc(*number);
  if (cut < 0 || cut > kLargestCount) return std::nullopt;
  return static_cast<std::uint32_t>(cut);
}

// A number of any form rounded half up, in 0..2147483647.
std::optional<std::uint32_t> whole_of(const json::JsonValue* value) {
  const auto number = value != nullptr ? value->as_number() : std::nullopt;
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double rounded = std::floor(*number + 0.5);
  if (rounded < 0 || rounded > kLargestCount) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

std::optional<std::string> text_of(const json::JsonValue* value) {
  const auto text = value != nullptr ? value->as_str() : std::nullopt;
  if (!text) return std::nullopt;
  return std::string(*text);
}

std::optional<std::string> non_empty_text_of(const json::JsonValue* value) {
  auto text = text_of(value);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<bool> bool_of(const json::JsonValue* value) {
  return value != nullptr ? value->as_bool() : std::nullopt;
}

std::optional<std::map<std::string, std::uint32_t>> count_map_of(const json::JsonValue* value) {
  const json::JsonObject* object = value != nullptr ? value->as_object() : nullptr;
  if (object == nullptr) return std::nullopt;
  std::map<std::string, std::uint32_t> counts;
  for (const auto& member : *object) {
    const auto count = count_of(&member.value);
    if (!count) return std::nullopt;
    counts[member.key] = *count;
  }
  return counts;
}

}  // namespace

std::optional<CreditsRecord> CreditsRecord::from_json(const json::JsonValue& value) {
  const json::JsonObject* object = value.as_object();
  if (object == nullptr) return std::nullopt;
  auto field = [object](std::string_view key) { return object->get(key); };
  const auto allowance = count_of(field("allowance"));
  const auto used = allowance ? count_of(field("used")) : std::nullopt;
  const auto remaining = used ? count_of(field("remaining")) : std::nullopt;
  auto reset_at = remaining ? text_of(field("reset_at")) : std::nullopt;
  if (!reset_at) return std::nullopt;
  CreditsRecord record;
  record.allowance = *allowance;
  record.used = *used;
  record.remaining = *remaining;
  record.reset_at = std::move(*reset_at);
  record.bonus = count_of(field("bonus"));
  record.exhausted = bool_of(field("exhausted"));
  record.ticket_credits = count_of(field("ticket_credits"));
  record.tickets = count_of(field("tickets"));
  record.tickets_by_kind = count_map_of(field("tickets_by_kind"));
  record.ticket_auto_use = bool_of(field("ticket_auto_use"));
  record.period = text_of(field("period"));
  record.balance = count_of(field("balance"));
  record.credit_auto_use = bool_of(field("credit_auto_use"));
  record.auto_use_order = text_of(field("auto_use_order"));
  record.ticket_order = text_of(field("ticket_order"));
  record.credit_spending = bool_of(field("credit_spending"));
  record.invite_reward = count_of(field("invite_reward"));
  record.friends_reward = count_of(field("friends_reward"));
  record.invite_code_claimable = bool_of(field("invite_code_claimable"));
  record.friends_reward_claimable = bool_of(field("friends_reward_claimable"));
  record.allowance_free = count_of(field("allowance_free"));
  record.allowance_plus = count_of(field("allowance_plus"));
  return record;
}

std::optional<std::int64_t> CreditsRecord::reset_at_time() const { return parse_timestamp(reset_at); }

std::optional<CharacterStatus> CharacterStatus::from_json(const json::JsonValue* value) {
  const json::JsonObject* object = value != nullptr ? value->as_object() : nullptr;
  if (object == nullptr) return std::nullopt;
  auto combo = text_of(object->get("color_combo_id"));
  if (!combo) return std::nullopt;
  const auto level = whole_of(object->get("level"));
  const auto xp = level ? whole_of(object->get("xp")) : std::nullopt;
  const auto xp_next = xp ? whole_of(object->get("xp_next")) : std::nullopt;
  const json::JsonValue* satiety_value = object->get("satiety");
  const auto satiety = satiety_value != nullptr ? satiety_value->as_number() : std::nullopt;
  if (!xp_next || !satiety || std::isnan(*satiety)) return std::nullopt;
  CharacterStatus status;
  if (!combo->empty()) status.color_combo_id = std::move(*combo);
  status.level = *level;
  status.xp = *xp;
  status.xp_next = *xp_next;
  status.satiety = std::clamp(*satiety, 0.0, 1.0);
  status.portrait_redraw_due = bool_of(object->get("portrait_redraw_due")).value_or(false);
  status.body_color = non_empty_text_of(object->get("body_color"));
  status.line_id = non_empty_text_of(object->get("line_id"));
  status.body_hex = non_empty_text_of(object->get("body_hex"));
  status.line_hex = non_empty_text_of(object->get("line_hex"));
  return status;
}

CharacterBodyKind character_body_kind(const json::JsonValue* value) {
  const auto text = value != nullptr ? value->as_str() : std::nullopt;
  if (text == "vesk") return CharacterBodyKind::vesk;
  if (text == "solid") return CharacterBodyKind::solid;
  return CharacterBodyKind::standard;
}

void CharacterBody::apply_change(const json::JsonObject& change) {
  kind = character_body_kind(change.get("kind"));
  if (kind == CharacterBodyKind::standard) return;
  if (kind == CharacterBodyKind::solid) {
    if (auto color = non_empty_text_of(change.get("solid_color"))) solid_color = std::move(color);
    return;
  }
  auto glyph = non_empty_text_of(change.get("glyph"));
  if (!glyph) return;
  vesk_glyph = std::move(glyph);
  if (auto material = non_empty_text_of(change.get("material"))) vesk_material = std::move(material);
  vesk_color = non_empty_text_of(change.get("color"));
}

void mark_reconsent(json::JsonValue& entry, std::span<const std::string> kinds) {
  const json::JsonObject* object = entry.as_object();
  const auto kind = object != nullptr ? text_of(object->get("kind")) : std::nullopt;
  if (!kind) return;
  const bool named = std::find(kinds.begin(), kinds.end(), *kind) != kinds.end();
  json::JsonObject changed = *object;
  changed.insert("reconsent_required", json::JsonValue::from_bool(named));
  entry = json::JsonValue::from_object(std::move(changed));
}

}  // namespace tavrin::client_protocol
