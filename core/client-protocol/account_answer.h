#pragma once

// The account answer: the backend's description of the signed-in account, as
// it arrives in an "account" event of the account event stream and in the
// answers of the account requests. The event stream hands it on whole.
//
// The event stream hands any JSON object on as it came; `AccountAnswerFields`
// reads the fields the account side relies on, by the backend's rules.
// TODO: the onboarding object is kept as JSON until the onboarding state
// reader of the account records reads it.

#include <cstdint>
#include <optional>
#include <string>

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

// The required and optional fields of an account answer: "user_id" (a
// non-empty text), "account_rev" (a whole number from 0 to 2^63 - 1; a
// fraction is cut toward zero), "entry" ("session" or "flow:" and a name) and
// "onboarding" (an object) are required; "account_lineage" (the same number
// rule), "market" (any text) and "character_room_id" (a non-empty text) are
// kept when they read. Other keys are ignored.
struct AccountAnswerFields {
  std::string user_id;
  std::uint64_t account_rev = 0;
  std::optional<std::uint64_t> account_lineage;
  std::string entry;
  json::JsonValue onboarding;
  std::optional<std::string> market;
  std::optional<std::string> character_room_id;

  [[nodiscard]] static std::optional<AccountAnswerFields> from_json(const json::JsonValue* value);
};

}  // namespace tavrin::client_protocol
