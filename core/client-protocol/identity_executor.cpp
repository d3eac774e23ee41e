#include "core/client-protocol/identity_executor.h"

#include <map>
#include <mutex>
#include <utility>

#include "core/client-protocol/jwt_claims.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol {
namespace identity {
namespace {

template <class Phase>
Phase* phase_of(State& state, std::uint64_t attempt) {
  auto* phase = std::get_if<Phase>(&state.phase);
  return phase != nullptr && phase->attempt == attempt ? phase : nullptr;
}

IdentityEnd exchange_end(const LoginRouteFailure& failure) {
  if (failure.code == "identity_conflict") return IdentityEnd::identity_conflict;
  if (failure.status == 503) return IdentityEnd::unavailable;
  return IdentityEnd::failed;
}

}  // namespace

std::vector<Effect> step(State& state, Event event) {
  std::vector<Effect> effects;
  if (auto* start = std::get_if<Start>(&event)) {
    auto address = authorize_url(state.config, start->provider, start->code_verifier, start->state);
    if (!address) {
      effects.emplace_back(Finished{start->attempt, IdentityEnd::unavailable});
      return effects;
    }
    if (std::holds_alternative<Exchanging>(state.phase)) {
      effects.emplace_back(Finished{start->attempt, IdentityEnd::cancelled});
      return effects;
    }
    if (auto* waiting = std::get_if<AwaitingCallback>(&state.phase)) {
      effects.emplace_back(EndWebSignIn{waiting->attempt});
      effects.emplace_back(Finished{waiting->attempt, IdentityEnd::cancelled});
    }
    state.phase = AwaitingCallback{start->attempt, start->provider, std::move(start->code_verifier),
                                   std::move(start->state)};
    effects.emplace_back(OpenWebSignIn{start->attempt, std::move(*address), state.config.callback_url});
  } else if (std::holds_alternative<Cancel>(event)) {
    if (auto* waiting = std::get_if<AwaitingCallback>(&state.phase)) {
      const std::uint64_t attempt = waiting->attempt;
      state.phase = Idle{};
      effects.emplace_back(EndWebSignIn{attempt});
      effects.emplace_back(Finished{attempt, IdentityEnd::cancelled});
    }
  } else if (auto* ended = std::get_if<WebSignInEnded>(&event)) {
    auto* waiting = phase_of<AwaitingCallback>(state, ended->attempt);
    if (waiting == nullptr) return effects;
    if (!ended->address) {
      state.phase = Idle{};
      effects.emplace_back(Finished{ended->attempt, IdentityEnd::cancelled});
      return effects;
    }
    auto read = read_callback(waiting->provider, state.config.callback_url, waiting->state, *ended->address);
    if (!read) {
      state.phase = Idle{};
      const IdentityEnd end =
          read.error() == ProviderSignInEnd::cancelled ? IdentityEnd::cancelled : IdentityEnd::failed;
      effects.emplace_back(Finished{ended->attempt, end});
      return effects;
    }
    RunExchange exchange{ended->attempt, waiting->provider, std::move(*read), std::move(waiting->code_verifier)};
    state.phase = Exchanging{ended->attempt, waiting->provider};
    effects.emplace_back(std::move(exchange));
  } else if (auto* failed = std::get_if<WebSignInFailed>(&event)) {
    if (phase_of<AwaitingCallback>(state, failed->attempt) == nullptr) return effects;
    state.phase = Idle{};
    effects.emplace_back(Finished{failed->attempt, IdentityEnd::failed});
  } else if (auto* answered = std::get_if<ExchangeAnswered>(&event)) {
    if (phase_of<Exchanging>(state, answered->attempt) == nullptr) return effects;
    state.phase = Idle{};
    effects.emplace_back(Completed{answered->attempt, std::move(answered->answer)});
  } else if (auto* refused = std::get_if<ExchangeFailed>(&event)) {
    if (phase_of<Exchanging>(state, refused->attempt) == nullptr) return effects;
    state.phase = Idle{};
    effects.emplace_back(Finished{refused->attempt, exchange_end(refused->failure)});
  }
  return effects;
}

}  // namespace identity

std::string_view identity_end_name(IdentityEnd end) {
  switch (end) {
    case IdentityEnd::cancelled: return "cancelled";
    case IdentityEnd::unavailable: return "unavailable";
    case IdentityEnd::identity_conflict: return "identity_conflict";
    case IdentityEnd::failed: return "failed";
  }
  return "failed";
}

struct IdentityExecutor::Shared : std::enable_shared_from_this<IdentityExecutor::Shared> {
  explicit Shared(Settings s) : settings(std::move(s)) { state.config = settings.config; }

  const Settings settings;
  std::mutex mutex;
  // Guarded by `mutex`.
  identity::State state;
  std::map<std::uint64_t, runtime::OneshotSender<IdentityOutcome>> waiters;
  std::uint64_t counter = 0;

  // Under the lock.
  void apply(identity::Event event) {
    for (auto& effect : identity::step(state, std::move(event))) {
      if (auto* open = std::get_if<identity::OpenWebSignIn>(&effect)) {
        if (auto tasks = settings.tasks.upgrade()) {
          tasks->spawn_on(settings.runtime, run_web_sign_in(shared_from_this(), open->attempt,
                                                            std::move(open->address), std::move(open->callback)));
        }
      } else if (std::holds_alternative<identity::EndWebSignIn>(effect)) {
        settings.web->end();
      } else if (auto* exchange = std::get_if<identity::RunExchange>(&effect)) {
        if (auto tasks = settings.tasks.upgrade()) {
          tasks->spawn_on(settings.runtime, run_exchange(shared_from_this(), std::move(*exchange)));
        }
      } else if (auto* finished = std::get_if<identity::Finished>(&effect)) {
        deliver(finished->attempt, IdentityOutcome(finished->end));
      } else if (auto* completed = std::get_if<identity::Completed>(&effect)) {
        deliver(completed->attempt, IdentityOutcome(std::move(completed->answer)));
      }
    }
  }

  void deliver(std::uint64_t attempt, IdentityOutcome outcome) {
    auto waiter = waiters.find(attempt);
    if (waiter == waiters.end()) return;
    auto sender = std::move(waiter->second);
    waiters.erase(waiter);
    (void)std::move(sender).send(std::move(outcome));
  }

  std::string random_text(std::size_t bytes) {
    std::vector<std::uint8_t> buffer(bytes);
    settings.random->fill(buffer);
    return base64url_encode(buffer);
  }

  static runtime::Async<void> run_web_sign_in(std::shared_ptr<Shared> self, std::uint64_t attempt,
                                              std::string address, std::string callback) {
    auto opened = co_await self->settings.web->open(std::move(address), std::move(callback));
    std::lock_guard lock(self->mutex);
    if (opened) {
      self->apply(identity::WebSignInEnded{attempt, std::move(*opened)});
    } else {
      self->apply(identity::WebSignInFailed{attempt});
    }
  }

  static runtime::Async<void> run_exchange(std::shared_ptr<Shared> self, identity::RunExchange exchange) {
    const LoginGrant grant{LoginGrant::AuthorizationCode{std::string(identity_provider_name(exchange.provider)),
                                                         std::move(exchange.code),
                                                         std::move(exchange.code_verifier)}};
    json::JsonObject body = grant.to_json();
    auto created = co_await self->settings.client.create_login_session(std::move(body));
    if (!created) {
      std::lock_guard lock(self->mutex);
      self->apply(identity::ExchangeFailed{exchange.attempt, std::move(created.error())});
      co_return;
    }
    IdentityAnswer answer;
    if (auto* issued = std::get_if<LoginAnswer>(&*created)) {
      // Adopted before the attempt reports it, so a report that finds no
      // waiter still leaves the user signed in.
      self->settings.controller.adopt_login_answer(std::move(*issued));
      answer = IdentitySignedIn{};
    } else if (auto* phone = std::get_if<PhoneVerificationRequired>(&*created)) {
      answer = std::move(*phone);
    } else {
      answer = std::get<SecondFactorRequired>(std::move(*created));
    }
    std::lock_guard lock(self->mutex);
    self->apply(identity::ExchangeAnswered{exchange.attempt, std::move(answer)});
  }
};

namespace {

runtime::Async<IdentityOutcome> await_outcome(runtime::OneshotReceiver<IdentityOutcome> receiver) {
  auto outcome = co_await receiver.recv();
  if (!outcome) co_return IdentityOutcome(IdentityEnd::failed);
  co_return std::move(*outcome);
}

}  // namespace

IdentityExecutor IdentityExecutor::create(Settings settings) {
  return IdentityExecutor(std::make_shared<Shared>(std::move(settings)));
}

runtime::Async<IdentityOutcome> IdentityExecutor::start(IdentityProvider provider) const {
  if (auto tasks = shared_->settings.tasks.upgrade()) tasks->reap_finished();
  std::lock_guard lock(shared_->mutex);
  const std::uint64_t attempt = ++shared_->counter;
  auto [sender, receiver] = runtime::oneshot<IdentityOutcome>();
  shared_->waiters.erase(attempt);
  shared_->waiters.emplace(attempt, std::move(sender));
  std::string verifier = shared_->random_text(32);
  std::string state = shared_->random_text(16);
  shared_->apply(identity::Start{attempt, provider, std::move(verifier), std::move(state)});
  return await_outcome(std::move(receiver));
}

void IdentityExecutor::cancel() const {
  if (auto tasks = shared_->settings.tasks.upgrade()) tasks->reap_finished();
  std::lock_guard lock(shared_->mutex);
  shared_->apply(identity::Cancel{});
}

}  // namespace tavrin::client_protocol
