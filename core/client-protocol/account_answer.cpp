#include "core/client-protocol/account_answer.h"

#include <cmath>

namespace tavrin::client_protocol {
namespace {

// A number cut toward zero that lies in 0 .. 2^63 - 1.
std::optional<std::uint64_t> revision_number(const json::JsonValue* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = value->as_number();
  if (!number) return std::nullopt;
  const double cut = std::trunc(*number);
  // NaN fails both comparisons.
  if (!(cut >= 0 && cut < 9'223'372'036'854'775'808.0)) return std::nullopt;
  return static_cast<std::uint64_t>(cut);
}

std::optional<std::string> text_member(const json::JsonValue& object, std::string_view key, bool allow_empty) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr) return std::nullopt;
  const auto text = value->as_str();
  if (!text || (!allow_empty && text->empty())) return std::nullopt;
  return std::string(*text);
}

bool is_entry(std::string_view entry) { return entry == "session" || (entry.starts_with("flow:") && entry.size() > 5); }

}  // namespace

std::optional<AccountAnswer> AccountAnswer::from_json(const json::JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return AccountAnswer{*value};
}

std::optional<AccountAnswerFields> AccountAnswerFields::from_json(const json::JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  AccountAnswerFields out;
  auto user_id = text_member(*value, "user_id", false);
  if (!user_id) return std::nullopt;
  const auto revision = revision_number(value->get("account_rev"));
  if (!revision) return std::nullopt;
  auto entry = text_member(*value, "entry", true);
  if (!entry || !is_entry(*entry)) return std::nullopt;
  const json::JsonValue* onboarding = value->get("onboarding");
  if (onboarding == nullptr || !onboarding->is_object()) return std::nullopt;
  out.user_id = std::move(*user_id);
  out.account_rev = *revision;
  out.entry = std::move(*entry);
  out.account_lineage = revision_number(value->get("account_lineage"));
  out.onboarding = *onboarding;
  out.market = text_member(*value, "market", true);
  out.character_room_id = text_member(*value, "character_room_id", false);
  return out;
}

std::optional<account_scope::AccountDocument> AccountAnswer::scope_document() const {
  auto fields = AccountAnswerFields::from_json(&document);
  if (!fields) return std::nullopt;
  account_scope::AccountDocument out;
  out.account_id = std::move(fields->user_id);
  out.epoch = fields->account_lineage;
  out.revision = fields->account_rev;
  out.body = document;
  return out;
}

}  // namespace tavrin::client_protocol
