#include "core/client-protocol/account_session_values.h"

#include <algorithm>

namespace tavrin::client_protocol::client_runtime {

namespace {

void apply_usage(AccountSessionValues& values, const EventUsage& usage) {
  if (const auto* credits = std::get_if<UsageCredits>(&usage.usage)) {
    values.credits = credits->credits;
    return;
  }
  const auto& plan = std::get<UsagePlan>(usage.usage);
  values.plan = plan.plan;
  values.plan_rank = plan.plan_rank;
  if (plan.credits) values.credits = plan.credits;
}

void mark_reconsent(AccountSessionValues& values, const std::vector<std::string>& kinds) {
  if (!values.legal_documents) return;
  const json::JsonArray* documents = values.legal_documents->as_array();
  if (documents == nullptr) return;
  json::JsonArray marked;
  marked.reserve(documents->size());
  for (const json::JsonValue& document : *documents) {
    const json::JsonValue* kind = document.get("kind");
    const auto text = kind == nullptr ? std::nullopt : kind->as_str();
    if (!document.is_object() || !text) {
      marked.push_back(document);
      continue;
    }
    const bool listed = std::find(kinds.begin(), kinds.end(), *text) != kinds.end();
    json::JsonObject object = *document.as_object();
    object.insert("reconsent_required", json::JsonValue::from_bool(listed));
    marked.push_back(json::JsonValue::from_object(std::move(object)));
  }
  values.legal_documents = json::JsonValue::from_vec(std::move(marked));
}

}  // namespace

AccountSessionValues apply_values_change(const AccountSessionValues& values, const SessionValuesChange& change) {
  AccountSessionValues next = values;
  switch (change.kind) {
    case kValuesUsage:
      if (const auto* usage = std::get_if<EventUsage>(&change.value)) apply_usage(next, *usage);
      break;
    case kValuesStatus:
      if (const auto* status = std::get_if<EventStatus>(&change.value)) next.character_status = status->status;
      break;
    case kValuesLegalDocuments:
      if (const auto* documents = std::get_if<json::JsonValue>(&change.value); documents && documents->is_array()) {
        next.legal_documents = *documents;
      }
      break;
    case kValuesReconsent:
      if (const auto* kinds = std::get_if<std::vector<std::string>>(&change.value)) mark_reconsent(next, *kinds);
      break;
    default:
      break;
  }
  return next;
}

std::optional<SessionValuesChange> values_change_of(const AccountEvent& event) {
  if (const auto* usage = std::get_if<EventUsage>(&event.value)) return SessionValuesChange{kValuesUsage, *usage};
  if (const auto* status = std::get_if<EventStatus>(&event.value)) return SessionValuesChange{kValuesStatus, *status};
  return std::nullopt;
}

std::shared_ptr<AccountValuesHolder> make_account_values_holder() {
  return std::make_shared<AccountValuesHolder>(AccountSessionValues{}, &apply_values_change);
}

}  // namespace tavrin::client_protocol::client_runtime
