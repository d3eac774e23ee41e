#include "core/client-protocol/environment_intake.h"

#include "core/base/json_text.h"
#include "core/client-protocol/host_admission.h"
#include "core/client-protocol/host_names.h"

namespace tavrin::client_protocol::environment_intake {

namespace {

// The time to live an override carries (it is never fetched).
constexpr std::uint16_t kOverrideTtl = 3600;

Expected<SourcedEndpoints, std::uint8_t> open_signed(std::string_view envelope, std::uint8_t source,
                                                     const signed_document::TrustedKeys& keys) {
  auto payload = signed_document::open(envelope, signed_document::kEnvironmentDocument, keys);
  if (!payload) return tl::unexpected(static_cast<std::uint8_t>(payload.error()));
  auto endpoints = BackendEndpoints::from_json(
      std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
  if (!endpoints) return tl::unexpected(kUnreadable);
  return SourcedEndpoints{std::make_shared<const BackendEndpoints>(std::move(*endpoints)), source};
}

bool same_document(const SharedEndpoints& a, const SharedEndpoints& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->serial == b->serial;
}

}  // namespace

Expected<SourcedEndpoints, std::uint8_t> parse(const EnvironmentSource& source,
                                               const signed_document::TrustedKeys& keys) {
  if (const auto* signed_source = std::get_if<SignedSource>(&source)) {
    return open_signed(signed_source->envelope, signed_source->source, keys);
  }
  const auto& text = std::get<OriginOverride>(source).origin;
  const auto origin = checked_origin(text);
  const auto parts = origin ? url_origin(*origin) : std::nullopt;
  if (!parts) return tl::unexpected(kRefusedOverride);
  AdmittedHosts hosts;
  hosts.emplace(parts->host, AdmittedHost{false, {parts->port}});
  auto entry = EnvironmentEndpoints::make(*origin, parts->host, std::move(hosts), AdmittedHosts{}, nullptr);
  auto endpoints = std::make_shared<const BackendEndpoints>(BackendEndpoints{entry, entry, entry, 0, kOverrideTtl});
  return SourcedEndpoints{std::move(endpoints), kFromFetch};
}

EndpointResolverState::EndpointResolverState(SharedEndpoints compiled,
                                             std::shared_ptr<const signed_document::TrustedKeys> keys)
    : compiled_(std::move(compiled)), keys_(std::move(keys)) {}

std::pair<EndpointResolverState, std::vector<ResolverEffect>> EndpointResolverState::make(
    SharedEndpoints compiled, std::shared_ptr<const signed_document::TrustedKeys> keys, StoredKnowledge stored) {
  EndpointResolverState state(std::move(compiled), std::move(keys));
  std::vector<ResolverEffect> effects;
  if (const auto* at_hand = std::get_if<StoredAtHand>(&stored)) {
    state.take_signed(at_hand->envelope, at_hand->mode, at_hand->fetch_time, effects);
  } else if (std::holds_alternative<StoredAbsent>(stored)) {
    state.take_signed(std::nullopt, 0, 0, effects);
  } else {
    state.request_ = 0;
    effects.emplace_back(effect::LoadStored{});
  }
  return {std::move(state), std::move(effects)};
}

void EndpointResolverState::take_signed(const std::optional<std::string>& envelope, std::uint8_t mode,
                                        std::int64_t fetch_time, std::vector<ResolverEffect>& out) {
  if (!envelope) {
    held_.reset();
  } else if (auto opened = open_signed(*envelope, kFromStore, *keys_)) {
    // Only a document newer than the compiled-in one is worth holding.
    if (opened->endpoints->serial > compiled_->serial) {
      held_ = std::move(opened->endpoints);
    } else {
      held_.reset();
    }
  } else {
    held_.reset();
    out.emplace_back(effect::StoredRefused{});
    out.emplace_back(effect::Report{kFromStore, opened.error()});
  }
  pending_.reset();
  fetch_state_ = 0;
  mode_ = mode == 1 ? 1 : 0;
  fetch_time_ = fetch_time;
}

std::vector<ResolverEffect> EndpointResolverState::apply(const ResolverInput& in) {
  std::vector<ResolverEffect> out;
  const bool loaded = mode_ != 2;
  if (const auto* tick_input = std::get_if<input::Tick>(&in)) {
    tick(tick_input->now, false, out);
  } else if (const auto* now = std::get_if<input::FetchNow>(&in)) {
    if (!loaded) {
      if (request_ == 2) out.emplace_back(effect::LoadStored{});
      request_ = 1;
    } else if (fetch_state_ == 0) {
      start_fetch(now->now, out);
    }
  } else if (const auto* stored = std::get_if<input::StoredLoaded>(&in)) {
    if (loaded || request_ == 2) return out;
    const SharedEndpoints former = held_;
    take_signed(stored->envelope, stored->mode, stored->fetch_time, out);
    if (!same_document(former, held_)) ++generation_;
    tick(stored->now, request_ == 1, out);
  } else if (const auto* fetched_input = std::get_if<input::Fetched>(&in)) {
    if (!loaded || fetch_state_ != 1) return out;
    fetch_state_ = 0;
    fetched(fetched_input->outcome, out);
  } else if (const auto* confirm = std::get_if<input::Confirm>(&in)) {
    if (!loaded || fetch_state_ != 2) return out;
    SharedEndpoints taken = std::move(pending_);
    pending_.reset();
    fetch_state_ = 0;
    if (!confirm->accept) return out;
    const SharedEndpoints former = held_;
    held_ = std::move(taken);
    mode_ = 1;
    fetch_time_ = confirm->time;
    if (!same_document(former, held_)) ++generation_;
    out.emplace_back(effect::HeldChanged{confirm->time});
  }
  return out;
}

void EndpointResolverState::tick(std::int64_t now, bool forced, std::vector<ResolverEffect>& out) {
  if (mode_ == 2) {
    if (request_ == 2) {
      out.emplace_back(effect::LoadStored{});
      request_ = 0;
    }
    return;
  }
  if (fetch_state_ != 0) return;
  if (!forced && mode_ == 1 && now >= fetch_time_) {
    const std::int64_t ttl_ms = static_cast<std::int64_t>(current()->ttl_s) * 1000;
    if (now - fetch_time_ < ttl_ms) return;
  }
  start_fetch(now, out);
}

void EndpointResolverState::start_fetch(std::int64_t now, std::vector<ResolverEffect>& out) {
  fetch_state_ = 1;
  mode_ = 1;
  fetch_time_ = now;
  out.emplace_back(effect::Fetch{});
}

void EndpointResolverState::fetched(const FetchOutcome& outcome, std::vector<ResolverEffect>& out) {
  if (std::holds_alternative<fetch_outcome::NoDocument>(outcome)) return;
  if (std::holds_alternative<fetch_outcome::TransportFailure>(outcome)) {
    out.emplace_back(effect::Report{kFromFetch, kTooLarge});
    return;
  }
  const std::string& body = std::get<fetch_outcome::Body>(outcome).bytes;
  if (body.size() > kMaxAnswerBytes) {
    out.emplace_back(effect::Report{kFromFetch, kTooLarge});
    return;
  }
  const auto answer = json::parse(body);
  const json::JsonValue* member = answer && answer->is_object() ? answer->get("environment_document") : nullptr;
  const auto envelope = member != nullptr ? member->as_str() : std::nullopt;
  if (!envelope) {
    out.emplace_back(effect::Report{kFromFetch, kUnreadable});
    return;
  }
  auto opened = open_signed(*envelope, kFromFetch, *keys_);
  if (opened && opened->endpoints->serial < current()->serial) opened = tl::unexpected(kOlderSerial);
  if (!opened) {
    out.emplace_back(effect::Report{kFromFetch, opened.error()});
    return;
  }
  pending_ = std::move(opened->endpoints);
  fetch_state_ = 2;
  out.emplace_back(effect::Store{std::string(*envelope)});
}

}  // namespace tavrin::client_protocol::environment_intake
