#include "core/client-protocol/environment_document.h"

#include <limits>

#include "core/base/json_text.h"
#include "core/base/json_value.h"
#include "core/client-protocol/environment_intake.h"

namespace tavrin::client_protocol {
namespace environment_document {

std::optional<std::string> from_answer(std::span<const std::uint8_t> body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::JsonValue* document = parsed->get("environment_document");
  if (document == nullptr || !document->is_object()) return std::nullopt;
  const json::JsonValue* payload = document->get("payload");
  const json::JsonValue* signatures = document->get("signatures");
  if (payload == nullptr || !payload->is_string() || signatures == nullptr || !signatures->is_array()) {
    return std::nullopt;
  }
  json::JsonArray texts;
  for (const json::JsonValue& signature : *signatures->as_array()) {
    if (!signature.is_string()) return std::nullopt;
    texts.push_back(signature);
  }
  json::JsonObject lifted;
  lifted.insert("payload", *payload);
  lifted.insert("signatures", json::JsonValue::from_vec(std::move(texts)));
  return json::to_text(json::JsonValue::from_object(std::move(lifted)));
}

Expected<BackendEndpoints, EnvironmentRefusal> open_newer(std::string_view signed_text,
                                                         const signed_document::TrustedKeys& keys, bool refuse_older,
                                                         std::uint64_t serial_in_force) {
  // Opened as the endpoint resolver opens every signed document; its failure
  // codes are the refusals' own numbers.
  auto opened = environment_intake::parse(environment_intake::SignedSource{std::string(signed_text)}, keys);
  if (!opened) return tl::unexpected(static_cast<EnvironmentRefusal>(opened.error()));
  if (refuse_older && opened->endpoints->serial < serial_in_force) return tl::unexpected(EnvironmentRefusal::older);
  return *opened->endpoints;
}

}  // namespace environment_document

void EnvironmentRefresh::check_due(std::int64_t now_ms, bool forced, std::vector<Effect>& effects) {
  if (phase == Phase::held) {
    if (held == HeldRequest::none) {
      effects.push_back(Effect::held_request);
      held = forced ? HeldRequest::pending_forced : HeldRequest::pending;
    } else if (forced) {
      held = HeldRequest::pending_forced;
    }
    return;
  }
  if (in_flight) return;
  if (!forced && phase == Phase::fetched && now_ms >= last_fetch_ms) {
    // The difference saturates rather than overflow.
    const std::int64_t elapsed =
        last_fetch_ms < 0 && now_ms > std::numeric_limits<std::int64_t>::max() + last_fetch_ms
            ? std::numeric_limits<std::int64_t>::max()
            : now_ms - last_fetch_ms;
    if (elapsed < static_cast<std::int64_t>(ttl_s) * 1000) return;
  }
  phase = Phase::fetched;
  last_fetch_ms = now_ms;
  in_flight = true;
  effects.push_back(Effect::fetch);
}

}  // namespace tavrin::client_protocol
