#include "core/client-protocol/account_answer.h"

namespace tavrin::client_protocol {

std::optional<AccountAnswer> AccountAnswer::from_json(const json::JsonValue* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return AccountAnswer{*value};
}

}  // namespace tavrin::client_protocol
