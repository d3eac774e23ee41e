#include "core/interpreter/src/bundle/fetcher/bundle_fetcher.h"

#include "core/base/json_text.h"
#include "core/base/panic.h"

namespace tavrin::interpreter::fetcher {

using json::JsonValue;

namespace {

std::uint64_t raise(std::uint64_t& counter) {
  if (counter == UINT64_MAX) base::panic("a definition delivery counter overflowed");
  return ++counter;
}

std::string millis_text(delivery::Duration duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

std::string conditional_body(const ConditionalFields& fields) {
  json::JsonArray have;
  have.reserve(fields.have.size());
  for (const auto& name : fields.have) have.push_back(JsonValue::from_str(name));
  json::JsonObject body;
  body.insert("generation", fields.generation ? JsonValue::from_str(*fields.generation) : JsonValue());
  body.insert("order", fields.order ? JsonValue::from_str(*fields.order) : JsonValue());
  body.insert("have", JsonValue::from_vec(std::move(have)));
  return json::to_text(JsonValue::from_object(std::move(body)));
}

delivery::Duration backoff_delay(std::uint64_t index) {
  static constexpr int kSeconds[] = {2, 4, 8, 16, 30};
  return std::chrono::seconds(index > 4 ? 30 : kSeconds[index]);
}

void BundleFetcher::want_public() {
  if (phase.kind != PublicPhase::Kind::Idle) return;
  phase = PublicPhase{};
  phase.kind = PublicPhase::Kind::Wanted;
  queue(TaskCode::FetchPublic);
}

std::uint64_t BundleFetcher::arm_timer(std::uint8_t slot, delivery::Duration delay, ActionList& actions,
                                       std::optional<std::pair<std::uint64_t, std::uint32_t>> retry) {
  const std::uint64_t id = raise(timer_counter);
  timers[slot] = id;
  actions.emplace_back(delivery::action::StartTimer{delivery::TimerToken{true, id, slot}, delay, retry});
  return id;
}

std::uint64_t BundleFetcher::send_request(RequestEndpoint endpoint, std::string body,
                                          std::shared_ptr<RequestSender> credential, ActionList& actions) {
  const std::uint64_t id = request_counter;
  if (request_counter == UINT64_MAX) base::panic("a definition delivery counter overflowed");
  ++request_counter;
  DefinitionRequest request;
  request.headers = {{"Content-Type", "application/json"},
                     {"X-Tavrin-Vocabulary", identity_text},
                     {"X-Client-Platform", platform != 0 ? "windows" : "macos"}};
  request.body = std::move(body);
  request.timeout = kRequestTimeout;
  request.id = id;
  request.endpoint = endpoint;
  actions.emplace_back(delivery::action::SendToBackend{std::move(request), std::move(credential)});
  return id;
}

void BundleFetcher::request_seed_key(std::uint64_t epoch, std::uint8_t follow_up) {
  if (SeedKeySlot* slot = seed_key_slot(epoch)) {
    slot->follow_ups.push_back(follow_up);
    return;
  }
  SeedKeySlot slot;
  slot.follow_ups.push_back(follow_up);
  slot.key = epoch;
  seed_key_slots.push_back(std::move(slot));
  queue(TaskCode::FetchSeedKey, epoch);
}

void BundleFetcher::end_cold_start(ActionList& actions) {
  if (cold_start.state != ColdStartCheck::State::Running) return;
  cold_start.state = ColdStartCheck::State::Ended;
  timers[2].reset();
  timers[3].reset();
  actions.emplace_back(delivery::action::NotifyHost{delivery::action::NotifyHost::Kind::ColdStartCheckFinished, {}, false});
}

void BundleFetcher::end_public_chain(std::optional<Instant> answered, ActionList& actions) {
  phase = PublicPhase{};
  last_public = answered ? LastPublicAnswer{LastPublicAnswer::Kind::At, *answered}
                         : LastPublicAnswer{LastPublicAnswer::Kind::Failed, Instant{0}};
  if (cold_start.state == ColdStartCheck::State::Running && !cold_start.extended) end_cold_start(actions);
  if (wait_active() && wait.fetch == 0) {
    wait.fetch = 1;
    queue(TaskCode::FetchForWait, wait.id);
  }
}

AccountSlot* BundleFetcher::account_slot(std::uint64_t epoch) {
  for (auto& slot : account_slots) {
    if (slot.key == epoch) return &slot;
  }
  return nullptr;
}

SeedKeySlot* BundleFetcher::seed_key_slot(std::uint64_t epoch) {
  for (auto& slot : seed_key_slots) {
    if (slot.key == epoch) return &slot;
  }
  return nullptr;
}

void BundleFetcher::fail_wait(std::uint8_t hold, Instant now, ActionList& actions) {
  if (!wait_active()) return;
  if (!wait.reported) {
    wait.reported = true;
    actions.emplace_back(delivery::action::SendReport{delivery::DeliveryReport{
        "ui_definitions_account_wait",
        {{"outcome", "failed"},
         {"elapsed_ms", millis_text(delivery::elapsed_since(*wait.start, now))},
         {"attempts", std::to_string(wait.attempts)}}}});
  }
  const std::uint8_t before = wait.hold;
  wait.hold = hold;
  if (before == 2) {
    actions.emplace_back(delivery::action::NotifyHost{delivery::action::NotifyHost::Kind::AccountTierFailed, {}, true});
  }
}

delivery::DeliveryReport fetch_report(bundle::Tier tier, delivery::Duration elapsed, bool not_modified) {
  return {"ui_definitions_fetch",
          {{"tier", std::string(bundle::tier_word(tier))},
           {"elapsed_ms", millis_text(elapsed)},
           {"not_modified", not_modified ? "true" : "false"}}};
}

delivery::DeliveryReport fallback_report(std::string_view reason, std::optional<bundle::Tier> tier,
                                         std::string_view error) {
  delivery::DeliveryReport report{"ui_definitions_fallback", {{"reason", std::string(reason)}}};
  if (tier) report.fields.emplace_back("tier", std::string(bundle::tier_word(*tier)));
  report.fields.emplace_back("error", std::string(error));
  return report;
}

}  // namespace tavrin::interpreter::fetcher
