#pragma once

// The account answer: the backend's description of the signed-in account, as
// it arrives in an "account" event of the account event stream and in the
// answers of the account requests. The event stream hands it on whole.
//
// TODO: the full reader (entry, onboarding state, revision, user id, lineage,
// market, character room) belongs with the account records; until it is
// built, an answer is any JSON object, kept as it came.

#include <optional>

#include "core/base/json_value.h"
#include "core/client-protocol/account_scope_machine.h"

namespace tavrin::client_protocol {

struct AccountAnswer {
  json::JsonValue document;

  // An answer from the event's JSON data, or nothing (also when the data was
  // not JSON: `value` null).
  [[nodiscard]] static std::optional<AccountAnswer> from_json(const json::JsonValue* value);

  // The account document the scope keeps: the account id from "user_id",
  // the lineage from "account_lineage" and the revision from "account_rev"
  // (whole non-negative numbers; a missing or unusable one is absent, or 0
  // for the revision), the whole answer as its body. None without a text
  // "user_id".
  [[nodiscard]] std::optional<account_scope::AccountDocument> scope_document() const;
};

}  // namespace tavrin::client_protocol
