#include "core/client-protocol/account_answer.h"

#include <cmath>

namespace tavrin::client_protocol {

namespace {

std::optional<std::uint64_t> whole_of(const json::JsonValue* value) {
  const auto number = value == nullptr ? std::nullopt : value->as_number();
  if (!number || !std::isfinite(*number) || *number < 0 || *number >= 18446744073709551616.0 ||
      std::trunc(*number) != *number) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(*number);
}

}  // namespace

std::optional<AccountAnswer> AccountAnswer::from_json(const json::JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return AccountAnswer{*value};
}

std::optional<account_scope::AccountDocument> AccountAnswer::scope_document() const {
  const json::JsonValue* user_id = document.get("user_id");
  const auto account_id = user_id == nullptr ? std::nullopt : user_id->as_str();
  if (!account_id) return std::nullopt;
  account_scope::AccountDocument out;
  out.account_id = std::string(*account_id);
  out.epoch = whole_of(document.get("account_lineage"));
  out.revision = whole_of(document.get("account_rev")).value_or(0);
  out.body = document;
  return out;
}

}  // namespace tavrin::client_protocol
