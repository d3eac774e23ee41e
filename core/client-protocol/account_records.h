#pragma once

// Records of the account that several readers share: the credit balance
// (from the pushed usage event and the account document), the agent
// character's growth status and body look, and the marking of consents that
// need to be given again.
//
// Readers of outside JSON: lenient where a field is optional (a missing or
// mistyped optional field is absent), strict on required ones (the whole
// record is refused, without a reason). Pure functions; any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/json_value.h"
#include "core/client-protocol/session_answer.h"

namespace tavrin::client_protocol {

struct CreditsRecord {
  std::uint32_t allowance = 0;
  std::uint32_t used = 0;
  std::uint32_t remaining = 0;
  std::string reset_at;  // RFC 3339, read by `reset_at_time`
  std::optional<std::uint32_t> bonus;
  std::optional<bool> exhausted;
  std::optional<std::uint32_t> ticket_credits;
  std::optional<std::uint32_t> tickets;
  std::optional<std::map<std::string, std::uint32_t>> tickets_by_kind;
  std::optional<bool> ticket_auto_use;
  std::optional<std::string> period;
  std::optional<std::uint32_t> balance;
  std::optional<bool> credit_auto_use;
  std::optional<std::string> auto_use_order;
  std::optional<std::string> ticket_order;
  std::optional<bool> credit_spending;
  std::optional<std::uint32_t> invite_reward;
  std::optional<std::uint32_t> friends_reward;
  std::optional<bool> invite_code_claimable;
  std::optional<bool> friends_reward_claimable;
  std::optional<std::uint32_t> allowance_free;
  std::optional<std::uint32_t> allowance_plus;

  // None unless an object with counts "allowance", "used", "remaining" and a
  // text "reset_at". A count is a number that, cut toward zero, lies in
  // 0..2147483647.
  [[nodiscard]] static std::optional<CreditsRecord> from_json(const json::JsonValue& value);
  // Milliseconds since 1970 of "reset_at"; none when it does not parse.
  [[nodiscard]] std::optional<std::int64_t> reset_at_time() const;

  friend bool operator==(const CreditsRecord&, const CreditsRecord&) = default;
};

struct CharacterStatus {
  std::optional<std::string> color_combo_id;
  std::optional<std::string> body_color;
  std::optional<std::string> line_id;
  std::optional<std::string> body_hex;
  std::optional<std::string> line_hex;
  double satiety = 0;  // 0.0 .. 1.0
  std::uint32_t level = 0;
  std::uint32_t xp = 0;
  std::uint32_t xp_next = 0;
  bool portrait_redraw_due = false;

  // None unless an object with a text "color_combo_id", whole numbers
  // "level", "xp", "xp_next" (rounded half up, 0..2147483647) and a number
  // "satiety" (clamped to 0..1).
  [[nodiscard]] static std::optional<CharacterStatus> from_json(const json::JsonValue* value);

  friend bool operator==(const CharacterStatus&, const CharacterStatus&) = default;
};

// The session answer's body kinds.
using CharacterBodyKind = client_runtime::CharacterBodyKind;
// "vesk" and "solid"; anything else (also a missing value) is the standard
// body.
[[nodiscard]] CharacterBodyKind character_body_kind(const json::JsonValue* value);

struct CharacterBody {
  CharacterBodyKind kind = CharacterBodyKind::standard;
  std::optional<std::string> vesk_glyph;
  std::optional<std::string> vesk_material;
  std::optional<std::string> vesk_color;
  std::optional<std::string> solid_color;

  // Applies a change {"kind", "glyph", "material", "color", "solid_color"}:
  // the kind always; for a solid body a new colour when given; for a figure
  // nothing more without a glyph, else the glyph, the material when given,
  // and the colour (cleared when not given).
  void apply_change(const json::JsonObject& change);

  friend bool operator==(const CharacterBody&, const CharacterBody&) = default;
};

// Sets "reconsent_required" of a consent entry with a text "kind": true when
// the kind is one of `kinds`, else false. Other entries stay as they are.
void mark_reconsent(json::JsonValue& entry, std::span<const std::string> kinds);

}  // namespace tavrin::client_protocol
