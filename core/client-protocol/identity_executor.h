#pragma once

// Sign-in through an outside identity provider: the provider's page opens in
// a browser session that returns through the product's callback, the
// callback is checked, its token or code is exchanged with the backend for a
// login session, and the login-session controller adopts an issued session
// before the attempt reports it. At most one attempt runs at a time; a new
// start ends a waiting one ("cancelled"), but never an exchange under way.
//
// The decisions are a pure machine (`identity::step`); `IdentityExecutor`
// carries out its effects under one mutex that guards the state, the
// attempts' waiters and the counter, and two kinds of task (the browser
// session and the exchange) wait without the lock and take it only to hand
// in their results.
//
// Any thread may call `start` and `cancel`; tasks run on the given runtime.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/identity_provider.h"
#include "core/client-protocol/login_answers.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/session_client.h"
#include "core/client-protocol/session_controller.h"
#include "core/client-protocol/tasks.h"
#include "core/runtime/async.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

// The browser session of a web sign-in: the system browser opens the page,
// and the product's URL scheme handler hands back the address it was sent
// to once it begins with the callback text.
class WebSignInPort {
 public:
  virtual ~WebSignInPort() = default;
  // The callback address; none when the user closed the session.
  [[nodiscard]] virtual runtime::Async<Expected<std::optional<std::string>>> open(std::string address,
                                                                                std::string callback) = 0;
  // Ends the open session, if any.
  virtual void end() = 0;
};

// How an attempt ended without a session: "cancelled", "unavailable",
// "identity_conflict", "failed" (0 to 3).
enum class IdentityEnd : std::uint8_t { cancelled = 0, unavailable = 1, identity_conflict = 2, failed = 3 };
[[nodiscard]] std::string_view identity_end_name(IdentityEnd end);

// A completed attempt: signed in (the session is already adopted), or the
// backend asks for more.
struct IdentitySignedIn {
  friend bool operator==(const IdentitySignedIn&, const IdentitySignedIn&) = default;
};
using IdentityAnswer = std::variant<IdentitySignedIn, PhoneVerificationRequired, SecondFactorRequired>;
using IdentityOutcome = std::variant<IdentityEnd, IdentityAnswer>;

namespace identity {

struct Idle {};
struct AwaitingCallback {
  std::uint64_t attempt = 0;
  IdentityProvider provider = IdentityProvider::apple;
  std::string code_verifier;
  std::optional<std::string> state;
};
struct Exchanging {
  std::uint64_t attempt = 0;
  IdentityProvider provider = IdentityProvider::apple;
};
struct State {
  IdentityProviderConfig config;
  std::variant<Idle, AwaitingCallback, Exchanging> phase;
};

struct Start {
  std::uint64_t attempt = 0;
  IdentityProvider provider = IdentityProvider::apple;
  std::string code_verifier;
  std::optional<std::string> state;
};
struct Cancel {};
struct WebSignInEnded {
  std::uint64_t attempt = 0;
  std::optional<std::string> address;
};
struct WebSignInFailed {
  std::uint64_t attempt = 0;
};
struct ExchangeAnswered {
  std::uint64_t attempt = 0;
  IdentityAnswer answer;
};
struct ExchangeFailed {
  std::uint64_t attempt = 0;
  LoginRouteFailure failure;
};
using Event = std::variant<Start, Cancel, WebSignInEnded, WebSignInFailed, ExchangeAnswered, ExchangeFailed>;

struct OpenWebSignIn {
  std::uint64_t attempt = 0;
  std::string address;
  std::string callback;
};
struct EndWebSignIn {
  std::uint64_t attempt = 0;
};
struct RunExchange {
  std::uint64_t attempt = 0;
  IdentityProvider provider = IdentityProvider::apple;
  std::string code;
  std::string code_verifier;
};
struct Finished {
  std::uint64_t attempt = 0;
  IdentityEnd end = IdentityEnd::failed;
};
struct Completed {
  std::uint64_t attempt = 0;
  IdentityAnswer answer;
};
using Effect = std::variant<OpenWebSignIn, EndWebSignIn, RunExchange, Finished, Completed>;

// Feeds one event; events of another attempt, or in a phase that does not
// take them, change nothing.
[[nodiscard]] std::vector<Effect> step(State& state, Event event);

}  // namespace identity

class IdentityExecutor {
 public:
  struct Settings {
    SessionClient client;
    SessionController controller;
    std::shared_ptr<WebSignInPort> web;
    std::shared_ptr<RandomSource> random;
    IdentityProviderConfig config;
    // Held weakly: once the set is gone, effects that need a task are dropped.
    WeakTasks tasks;
    runtime::RuntimeHandle runtime;
  };

  [[nodiscard]] static IdentityExecutor create(Settings settings);

  // Starts an attempt with fresh PKCE values and awaits how it ends.
  [[nodiscard]] runtime::Async<IdentityOutcome> start(IdentityProvider provider) const;
  // Ends a waiting attempt ("cancelled"); an exchange under way goes on.
  void cancel() const;

  struct Shared;

 private:
  explicit IdentityExecutor(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace tavrin::client_protocol
