#include "core/client-protocol/login_session_machine.h"

#include <limits>
#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"

namespace tavrin::client_protocol::login_session {
namespace {

constexpr std::string_view kBearerPrefix = "Bearer ";

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) {
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

std::string bearer_of(const std::string& jwt) { return std::string(kBearerPrefix) + jwt; }

TokenAnswer ended() { return tl::unexpected(AuthorizationError(AuthorizationError::SessionEnded{})); }
TokenAnswer unavailable() { return tl::unexpected(AuthorizationError(AuthorizationError::Unavailable{})); }

// Answers every waiting request with the same answer and drops the list.
void answer_waiting(SessionState& state, const TokenAnswer& answer, std::vector<SessionEffect>& effects) {
  if (!state.waiting) return;
  for (const std::uint64_t number : *state.waiting) effects.emplace_back(Answer{number, answer});
  state.waiting.reset();
}

void end_session(SessionState& state, bool revoke, std::vector<SessionEffect>& effects) {
  const bool was_signed_in = std::holds_alternative<SignedIn>(state.user);
  const bool was_not_loaded = std::holds_alternative<NotLoaded>(state.user);
  if (was_signed_in || was_not_loaded) {
    effects.emplace_back(Forget{});
    effects.emplace_back(PublishUser{SignedOut{}});
  }
  if (was_signed_in) {
    answer_waiting(state, ended(), effects);
    if (revoke) effects.emplace_back(Revoke{state.login_session_token});
  }
  state.user = SignedOut{};
  state.waiting.reset();
  state.login_session_token.clear();
  state.login_session_jwt.clear();
  state.known_bearers.clear();
  ++state.generation;
}

struct Stepper {
  SessionState& state;
  std::int64_t now;
  std::vector<SessionEffect>& effects;

  void operator()(Loaded& input) {
    if (!std::holds_alternative<NotLoaded>(state.user)) return;
    if (std::holds_alternative<ReadFailed>(input.read)) return;
    if (auto* stored = std::get_if<StoredSession>(&input.read)) {
      state.user = SignedIn{stored->user_id};
      state.login_session_token = std::move(stored->login_session_token);
      state.login_session_jwt = std::move(stored->login_session_jwt);
    } else {
      state.user = SignedOut{};
    }
    state.known_bearers.clear();
    state.waiting.reset();
    effects.emplace_back(PublishUser{state.user});
  }

  void operator()(Adopt& input) {
    ++state.generation;
    if (std::holds_alternative<SignedIn>(state.user)) answer_waiting(state, ended(), effects);
    state.waiting.reset();
    state.user = SignedIn{input.answer.user_id};
    state.login_session_token = input.answer.login_session_token;
    state.login_session_jwt = input.answer.login_session_jwt;
    state.known_bearers.clear();
    record_bearer(state, state.login_session_jwt, input.answer.sent_at, now);
    effects.emplace_back(Persist{state.generation, std::nullopt, input.answer.user_id,
                                 state.login_session_token, state.login_session_jwt});
    effects.emplace_back(PublishUser{state.user});
  }

  void operator()(SignOut&) { end_session(state, true, effects); }
  void operator()(ForgetLocally&) { end_session(state, false, effects); }

  // Answers Unavailable or SessionEnded when not signed in; true when it did.
  bool answer_unless_signed_in(std::uint64_t number) {
    if (std::holds_alternative<NotLoaded>(state.user)) {
      effects.emplace_back(Answer{number, unavailable()});
      return true;
    }
    if (std::holds_alternative<SignedOut>(state.user)) {
      effects.emplace_back(Answer{number, ended()});
      return true;
    }
    return false;
  }

  void operator()(TokenRequest& input) {
    if (answer_unless_signed_in(input.number)) return;
    for (auto it = state.known_bearers.rbegin(); it != state.known_bearers.rend(); ++it) {
      if (it->jwt != state.login_session_jwt || !it->fresh_at(now)) continue;
      const std::int64_t remaining = saturating_sub(it->lifetime, saturating_sub(now, it->sent_at));
      const bool expires_late = !input.min_expiry || it->expiry > *input.min_expiry;
      if (remaining >= kMinRemainingMillis && expires_late) {
        effects.emplace_back(Answer{input.number, bearer_of(state.login_session_jwt)});
        return;
      }
      break;
    }
    wait_for_refresh(state, input.number, effects);
  }

  void operator()(RejectedToken& input) {
    if (answer_unless_signed_in(input.number)) return;
    if (input.value == bearer_of(state.login_session_jwt)) {
      wait_for_refresh(state, input.number, effects);
      return;
    }
    const auto& user_id = std::get<SignedIn>(state.user).user_id;
    if (const auto jwt = bearer_jwt(input.value)) {
      const auto claims = jwt_claims(*jwt);
      const auto subject = claims ? jwt_subject(*claims) : std::nullopt;
      if (subject && *subject == user_id) {
        effects.emplace_back(Answer{input.number, bearer_of(state.login_session_jwt)});
        return;
      }
    }
    effects.emplace_back(Answer{input.number, ended()});
  }

  bool refresh_result_taken(std::uint64_t generation) const {
    return generation == state.generation && std::holds_alternative<SignedIn>(state.user) &&
           state.waiting.has_value();
  }

  void operator()(Refreshed& input) {
    if (!refresh_result_taken(input.generation)) return;
    std::vector<std::uint64_t> waiting = std::move(*state.waiting);
    state.waiting.reset();
    record_bearer(state, input.tokens.login_session_jwt, input.tokens.sent_at, now);
    std::string previous = std::move(state.login_session_token);
    state.login_session_token = input.tokens.login_session_token;
    state.login_session_jwt = input.tokens.login_session_jwt;
    effects.emplace_back(Persist{state.generation, std::move(previous), std::get<SignedIn>(state.user).user_id,
                                 state.login_session_token, state.login_session_jwt});
    const TokenAnswer bearer = bearer_of(state.login_session_jwt);
    for (const std::uint64_t number : waiting) effects.emplace_back(Answer{number, bearer});
  }

  void operator()(RefreshFailure& input) {
    if (!refresh_result_taken(input.generation)) return;
    if (ends_session(input.failure)) {
      std::vector<std::uint64_t> waiting = std::move(*state.waiting);
      state.waiting.reset();
      effects.emplace_back(Forget{});
      effects.emplace_back(PublishUser{SignedOut{}});
      state.user = SignedOut{};
      state.login_session_token.clear();
      state.login_session_jwt.clear();
      state.known_bearers.clear();
      ++state.generation;
      for (const std::uint64_t number : waiting) effects.emplace_back(Answer{number, ended()});
      return;
    }
    const TokenAnswer failed =
        tl::unexpected(AuthorizationError(AuthorizationError::RefreshFailed{input.failure}));
    answer_waiting(state, failed, effects);
  }

  void operator()(RestoreToken& input) {
    if (input.generation != state.generation || !std::holds_alternative<SignedIn>(state.user) ||
        !input.previous_token) {
      return;
    }
    state.login_session_token = std::move(*input.previous_token);
  }
};

}  // namespace

bool KnownBearer::fresh_at(std::int64_t now) const { return saturating_sub(now, sent_at) < lifetime; }

std::vector<SessionEffect> step(SessionState& state, SessionInput input, std::int64_t now) {
  std::vector<SessionEffect> effects;
  std::visit(Stepper{state, now, effects}, input);
  return effects;
}

void wait_for_refresh(SessionState& state, std::uint64_t number, std::vector<SessionEffect>& effects) {
  if (state.waiting) {
    state.waiting->push_back(number);
    return;
  }
  state.waiting = std::vector<std::uint64_t>{number};
  effects.emplace_back(StartRefresh{state.generation, state.login_session_token});
}

void record_bearer(SessionState& state, const std::string& jwt, std::int64_t sent_at, std::int64_t now) {
  std::erase_if(state.known_bearers, [now](const KnownBearer& bearer) { return !bearer.fresh_at(now); });
  const auto claims = jwt_claims(jwt);
  if (!claims) return;
  const auto lifetime = jwt_lifetime(*claims);
  if (!lifetime) return;
  state.known_bearers.push_back(KnownBearer{jwt, sent_at, lifetime->expiry_seconds, lifetime->lifetime_millis});
}

bool ends_session(const LoginRouteFailure& failure) {
  if (!failure.status || failure.transport) return false;
  if (*failure.status != 401 && failure.code != "session_not_found") return false;
  return !failure.is_unexplained();
}

}  // namespace tavrin::client_protocol::login_session

namespace tavrin::client_protocol {

std::vector<std::uint8_t> login_session_item(std::string_view user_id, std::string_view token,
                                             std::string_view jwt) {
  json::JsonObject object;
  object.insert("user_id", json::JsonValue::from_str(user_id));
  object.insert("login_session_token", json::JsonValue::from_str(token));
  object.insert("login_session_jwt", json::JsonValue::from_str(jwt));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(object)));
  return {text.begin(), text.end()};
}

std::optional<login_session::StoredSession> read_login_session_item(std::span<const std::uint8_t> bytes) {
  auto parsed = json::parse(bytes);
  if (!parsed) return std::nullopt;
  const json::JsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  auto text = [object](std::string_view key) -> std::optional<std::string> {
    const json::JsonValue* value = object->get(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return std::string(*value->as_str());
  };
  auto user_id = text("user_id");
  auto token = text("login_session_token");
  auto jwt = text("login_session_jwt");
  if (!user_id || !token || !jwt) return std::nullopt;
  return login_session::StoredSession{std::move(*user_id), std::move(*token), std::move(*jwt)};
}

}  // namespace tavrin::client_protocol
