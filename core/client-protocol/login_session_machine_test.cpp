#include "core/client-protocol/login_session_machine.h"

#include <gtest/gtest.h>

#include "core/client-protocol/testing/login_fixtures.h"

namespace tavrin::client_protocol::login_session {
namespace {

using testing::make_jwt;

constexpr std::int64_t kNow = 1'700'000'000'000;  // ms
constexpr std::int64_t kNowS = kNow / 1000;

template <class T>
std::vector<const T*> effects_of(const std::vector<SessionEffect>& effects) {
  std::vector<const T*> out;
  for (const auto& effect : effects) {
    if (const auto* e = std::get_if<T>(&effect)) out.push_back(e);
  }
  return out;
}

// The effect kinds in order, one letter each: P persist, F forget, S start
// refresh, R revoke, A answer, U publish user.
std::string kinds(const std::vector<SessionEffect>& effects) {
  std::string out;
  for (const auto& effect : effects) out.push_back("PFSRAU"[effect.index()]);
  return out;
}

std::string bearer(const std::string& jwt) { return "Bearer " + jwt; }

SessionState signed_in_with(const std::string& jwt, std::int64_t sent_at, std::int64_t now) {
  SessionState state;
  auto effects = step(state, Adopt{LoginAnswer{"u1", "t1", jwt, sent_at}}, now);
  EXPECT_EQ(kinds(effects), "PU");
  return state;
}

TEST(LoginSessionMachine, LoadingTakesOnlyTheFirstSuccessfulRead) {
  SessionState state;
  EXPECT_TRUE(step(state, Loaded{ReadFailed{}}, kNow).empty());
  EXPECT_TRUE(std::holds_alternative<NotLoaded>(state.user));
  auto effects = step(state, Loaded{StoredSession{"u1", "t1", "j1"}}, kNow);
  EXPECT_EQ(kinds(effects), "U");
  EXPECT_EQ(state.user, UserState(SignedIn{"u1"}));
  EXPECT_TRUE(step(state, Loaded{NothingStored{}}, kNow).empty());
  EXPECT_EQ(state.user, UserState(SignedIn{"u1"}));

  // A stored JWT is never known fresh: the first request refreshes.
  effects = step(state, TokenRequest{std::nullopt, 1}, kNow);
  EXPECT_EQ(kinds(effects), "S");
  EXPECT_EQ(std::get<StartRefresh>(effects[0]).login_session_token, "t1");
}

TEST(LoginSessionMachine, RequestsBeforeSignInAreRefusedByState) {
  SessionState state;
  auto effects = step(state, TokenRequest{std::nullopt, 1}, kNow);
  ASSERT_EQ(kinds(effects), "A");
  EXPECT_TRUE(std::get<Answer>(effects[0]).answer.error().is<AuthorizationError::Unavailable>());
  (void)step(state, Loaded{NothingStored{}}, kNow);
  effects = step(state, RejectedToken{"Bearer x", 2}, kNow);
  ASSERT_EQ(kinds(effects), "A");
  EXPECT_TRUE(std::get<Answer>(effects[0]).answer.error().is<AuthorizationError::SessionEnded>());
}

TEST(LoginSessionMachine, FreshnessBoundaryOfTheRemainingLifetime) {
  // A 600 s JWT received at kNow: usable while more than 30 000 ms are left.
  const std::string jwt = make_jwt("u1", kNowS, 600);
  struct Case {
    std::int64_t elapsed_ms;
    bool answered;
  };
  for (const Case c : {Case{0, true}, Case{569'999, true}, Case{570'000, false}, Case{599'999, false},
                       Case{600'000, false}}) {
    SessionState state = signed_in_with(jwt, kNow, kNow);
    auto effects = step(state, TokenRequest{std::nullopt, 7}, kNow + c.elapsed_ms);
    SCOPED_TRACE(c.elapsed_ms);
    if (c.answered) {
      ASSERT_EQ(kinds(effects), "A");
      EXPECT_EQ(std::get<Answer>(effects[0]).answer.value(), bearer(jwt));
    } else {
      EXPECT_EQ(kinds(effects), "S");
    }
  }
}

TEST(LoginSessionMachine, MinimumExpiryMustBePassed) {
  const std::string jwt = make_jwt("u1", kNowS, 600);
  SessionState state = signed_in_with(jwt, kNow, kNow);
  EXPECT_EQ(kinds(step(state, TokenRequest{kNowS + 599, 1}, kNow)), "A");
  EXPECT_EQ(kinds(step(state, TokenRequest{kNowS + 600, 2}, kNow)), "S");
}

TEST(LoginSessionMachine, OneRefreshServesEveryWaitingRequestInOrder) {
  SessionState state = signed_in_with("not-a-jwt", kNow, kNow);
  EXPECT_EQ(kinds(step(state, TokenRequest{std::nullopt, 1}, kNow)), "S");
  for (std::uint64_t n = 2; n <= 10; ++n) EXPECT_TRUE(step(state, TokenRequest{std::nullopt, n}, kNow).empty());
  const std::string fresh = make_jwt("u1", kNowS, 600, std::nullopt, 1);
  auto effects = step(state, Refreshed{LoginSessionTokens{fresh, "t2", kNow}, state.generation}, kNow + 5);
  ASSERT_EQ(kinds(effects), "PAAAAAAAAAA");
  const auto& persist = std::get<Persist>(effects[0]);
  EXPECT_EQ(persist.previous_token, "t1");
  EXPECT_EQ(persist.login_session_token, "t2");
  for (std::size_t i = 1; i < effects.size(); ++i) {
    EXPECT_EQ(std::get<Answer>(effects[i]).number, i);
    EXPECT_EQ(std::get<Answer>(effects[i]).answer.value(), bearer(fresh));
  }
  // The new JWT is known fresh now.
  EXPECT_EQ(kinds(step(state, TokenRequest{std::nullopt, 11}, kNow + 6)), "A");
}

TEST(LoginSessionMachine, RefreshFailuresEndTheSessionOnlyWhenTheBackendSaysSo) {
  struct Case {
    LoginRouteFailure failure;
    bool ends;
  };
  auto failure = [](std::string code, std::optional<std::uint16_t> status) {
    LoginRouteFailure f;
    f.code = std::move(code);
    f.status = status;
    return f;
  };
  LoginRouteFailure transport = failure("transport", std::nullopt);
  transport.transport = TransportErrorKind::connection;
  const Case cases[] = {
      {failure("unauthorized", 401), true},
      {failure("session_not_found", 404), true},
      {failure("http_401", 401), false},
      {failure("session_not_found", std::nullopt), false},
      {failure("http_503", 503), false},
      {transport, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.code);
    SessionState state = signed_in_with("opaque", kNow, kNow);
    (void)step(state, TokenRequest{std::nullopt, 1}, kNow);
    (void)step(state, TokenRequest{std::nullopt, 2}, kNow);
    const std::uint64_t generation = state.generation;
    auto effects = step(state, RefreshFailure{c.failure, generation}, kNow);
    if (c.ends) {
      ASSERT_EQ(kinds(effects), "FUAA");
      EXPECT_TRUE(std::get<Answer>(effects[2]).answer.error().is<AuthorizationError::SessionEnded>());
      EXPECT_EQ(state.user, UserState(SignedOut{}));
      EXPECT_EQ(state.generation, generation + 1);
    } else {
      ASSERT_EQ(kinds(effects), "AA");
      EXPECT_TRUE(std::get<Answer>(effects[1]).answer.error().is<AuthorizationError::RefreshFailed>());
      EXPECT_EQ(state.user, UserState(SignedIn{"u1"}));
      // The next request starts a new refresh.
      EXPECT_EQ(kinds(step(state, TokenRequest{std::nullopt, 3}, kNow)), "S");
    }
  }
}

TEST(LoginSessionMachine, AdoptionDuringARefreshEndsItsWaitersAndDropsItsResult) {
  SessionState state = signed_in_with("opaque", kNow, kNow);
  (void)step(state, TokenRequest{std::nullopt, 1}, kNow);
  const std::uint64_t old_generation = state.generation;
  auto effects = step(state, Adopt{LoginAnswer{"u2", "t9", make_jwt("u2", kNowS, 600), kNow}}, kNow);
  ASSERT_EQ(kinds(effects), "APU");
  EXPECT_TRUE(std::get<Answer>(effects[0]).answer.error().is<AuthorizationError::SessionEnded>());
  EXPECT_FALSE(std::get<Persist>(effects[1]).previous_token.has_value());
  EXPECT_TRUE(step(state, Refreshed{LoginSessionTokens{"j", "t", kNow}, old_generation}, kNow).empty());
  EXPECT_EQ(state.login_session_token, "t9");
}

TEST(LoginSessionMachine, RejectedTokens) {
  const std::string current = make_jwt("u1", kNowS, 600, std::nullopt, 1);
  const std::string older = make_jwt("u1", kNowS - 100, 600, std::nullopt, 0);
  const std::string other_user = make_jwt("u9", kNowS, 600);
  SessionState state = signed_in_with(current, kNow, kNow);

  auto effects = step(state, RejectedToken{bearer(older), 1}, kNow);
  ASSERT_EQ(kinds(effects), "A");
  EXPECT_EQ(std::get<Answer>(effects[0]).answer.value(), bearer(current));

  for (const std::string& value : {bearer(other_user), older, std::string("Bearer garbage")}) {
    effects = step(state, RejectedToken{value, 2}, kNow);
    ASSERT_EQ(kinds(effects), "A");
    EXPECT_TRUE(std::get<Answer>(effects[0]).answer.error().is<AuthorizationError::SessionEnded>());
  }
  EXPECT_EQ(kinds(step(state, RejectedToken{bearer(current), 3}, kNow)), "S");
}

TEST(LoginSessionMachine, SignOutAndForgetLocally) {
  SessionState state = signed_in_with("opaque", kNow, kNow);
  (void)step(state, TokenRequest{std::nullopt, 1}, kNow);
  auto effects = step(state, SignOut{}, kNow);
  ASSERT_EQ(kinds(effects), "FUAR");
  EXPECT_EQ(std::get<Revoke>(effects[3]).login_session_token, "t1");
  EXPECT_TRUE(step(state, SignOut{}, kNow).empty());

  SessionState local = signed_in_with("opaque", kNow, kNow);
  EXPECT_EQ(kinds(step(local, ForgetLocally{}, kNow)), "FU");

  SessionState unloaded;
  EXPECT_EQ(kinds(step(unloaded, SignOut{}, kNow)), "FU");
  EXPECT_EQ(unloaded.generation, 1u);
}

TEST(LoginSessionMachine, RestoreTokenOnlyForTheCurrentGeneration) {
  SessionState state = signed_in_with("opaque", kNow, kNow);
  (void)step(state, TokenRequest{std::nullopt, 1}, kNow);
  (void)step(state, Refreshed{LoginSessionTokens{"j2", "t2", kNow}, state.generation}, kNow);
  EXPECT_TRUE(step(state, RestoreToken{"t1", state.generation + 1}, kNow).empty());
  EXPECT_EQ(state.login_session_token, "t2");
  (void)step(state, RestoreToken{"t1", state.generation}, kNow);
  EXPECT_EQ(state.login_session_token, "t1");
  EXPECT_EQ(state.login_session_jwt, "j2");
}

TEST(LoginSessionItem, WritesInOrderAndReadsLeniently) {
  const auto item = login_session_item("u1", "t1", "j1");
  EXPECT_EQ(std::string(item.begin(), item.end()),
            R"({"user_id":"u1","login_session_token":"t1","login_session_jwt":"j1"})");
  auto read = [](std::string_view text) {
    return read_login_session_item(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_TRUE(read(R"({"x":1,"login_session_jwt":"j","user_id":"u","login_session_token":"t"})").has_value());
  EXPECT_FALSE(read(R"({"user_id":"u","login_session_token":"t"})").has_value());
  EXPECT_FALSE(read(R"({"user_id":"u","login_session_token":"t","login_session_jwt":5})").has_value());
  EXPECT_FALSE(read("not json").has_value());
}

}  // namespace
}  // namespace tavrin::client_protocol::login_session
