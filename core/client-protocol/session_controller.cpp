#include "core/client-protocol/session_controller.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"

namespace tavrin::client_protocol {

namespace ls = login_session;

std::string login_session_item_name(EnvironmentIndex environment) {
  return "client-protocol.login_session." + std::string(environment_name(environment));
}

struct SessionController::Shared : std::enable_shared_from_this<SessionController::Shared> {
  explicit Shared(SessionControllerSettings s)
      : settings(std::move(s)),
        item_name(login_session_item_name(settings.environment)),
        user_watch(ls::UserState{ls::NotLoaded{}}),
        refusal_watch(false) {}

  const SessionControllerSettings settings;
  const std::string item_name;
  runtime::WatchSender<ls::UserState> user_watch;
  runtime::WatchSender<bool> refusal_watch;

  std::mutex mutex;
  // Guarded by `mutex`.
  bool refusal_noted = false;
  std::uint64_t refusal_generation = 0;
  std::optional<runtime::OneshotReceiver<bool>> revoke_completion;
  ls::SessionState state;
  std::map<std::uint64_t, runtime::OneshotSender<ls::TokenAnswer>> slots;
  std::uint64_t request_counter = 0;
  std::shared_ptr<LoginConfirmationLink> confirmation;

  // Under the lock: reads the stored session while the user is not loaded.
  void load_if_needed() {
    if (!std::holds_alternative<ls::NotLoaded>(state.user)) return;
    ls::Loaded loaded;
    auto read = settings.secrets->read(item_name);
    if (!read) {
      loaded.read = ls::ReadFailed{};
    } else if (!read->has_value()) {
      loaded.read = ls::NothingStored{};
    } else if (auto stored = read_login_session_item(**read)) {
      loaded.read = std::move(*stored);
    } else {
      loaded.read = ls::NothingStored{};
    }
    submit(std::move(loaded));
  }

  // Under the lock: feeds the input, and the inputs its effects add, in order.
  void submit(ls::SessionInput first) {
    std::deque<ls::SessionInput> queue;
    queue.push_back(std::move(first));
    while (!queue.empty()) {
      ls::SessionInput input = std::move(queue.front());
      queue.pop_front();
      auto effects = ls::step(state, std::move(input), settings.clock->now_millis());
      for (auto& effect : effects) carry_out(std::move(effect), queue);
    }
    const bool refused = refusal_noted && refusal_generation == state.generation;
    if (!refused) refusal_noted = false;
    publish_refusal(refused);
  }

  void publish_refusal(bool refused) {
    refusal_watch.send_if_modified([refused](bool& value) {
      if (value == refused) return false;
      value = refused;
      return true;
    });
  }

  void carry_out(ls::SessionEffect effect, std::deque<ls::SessionInput>& queue) {
    if (auto* persist = std::get_if<ls::Persist>(&effect)) {
      auto item = login_session_item(persist->user_id, persist->login_session_token, persist->login_session_jwt);
      if (!settings.secrets->write(item_name, std::move(item))) {
        queue.push_back(ls::RestoreToken{std::move(persist->previous_token), persist->generation});
      }
    } else if (std::holds_alternative<ls::Forget>(effect)) {
      (void)settings.secrets->remove(item_name);
      if (confirmation) confirmation->clear_for_new_login();
    } else if (auto* start = std::get_if<ls::StartRefresh>(&effect)) {
      settings.tasks.spawn_on(settings.runtime,
                              refresh_task(shared_from_this(), start->generation,
                                           std::move(start->login_session_token)));
    } else if (auto* revoke = std::get_if<ls::Revoke>(&effect)) {
      auto [sender, receiver] = runtime::oneshot<bool>();
      revoke_completion.reset();
      revoke_completion.emplace(std::move(receiver));
      settings.tasks.spawn_on(settings.runtime,
                              revoke_task(settings.client, std::move(revoke->login_session_token),
                                          std::move(sender)));
    } else if (auto* answer = std::get_if<ls::Answer>(&effect)) {
      auto slot = slots.find(answer->number);
      if (slot == slots.end()) return;
      auto sender = std::move(slot->second);
      slots.erase(slot);
      (void)std::move(sender).send(std::move(answer->answer));
    } else if (auto* publish = std::get_if<ls::PublishUser>(&effect)) {
      user_watch.send(std::move(publish->user));
    }
  }

  static runtime::Async<void> refresh_task(std::shared_ptr<Shared> self, std::uint64_t generation,
                                           std::string token) {
    auto refreshed = co_await self->settings.client.refresh_login_session(std::move(token));
    std::lock_guard lock(self->mutex);
    if (refreshed) {
      self->submit(ls::Refreshed{std::move(*refreshed), generation});
    } else {
      self->submit(ls::RefreshFailure{std::move(refreshed.error()), generation});
    }
  }

  static runtime::Async<void> revoke_task(SessionClient client, std::string token,
                                          runtime::OneshotSender<bool> done) {
    co_await client.revoke_login_session(std::move(token));
    (void)std::move(done).send(true);
  }

  // Under the lock: a numbered slot for one answer.
  runtime::OneshotReceiver<ls::TokenAnswer> open_slot(std::uint64_t& number) {
    number = ++request_counter;
    auto [sender, receiver] = runtime::oneshot<ls::TokenAnswer>();
    slots.erase(number);
    slots.emplace(number, std::move(sender));
    return std::move(receiver);
  }
};

namespace {

runtime::Async<ls::TokenAnswer> await_answer(runtime::OneshotReceiver<ls::TokenAnswer> receiver) {
  auto answer = co_await receiver.recv();
  if (!answer) co_return tl::unexpected(AuthorizationError(AuthorizationError::Unavailable{}));
  co_return std::move(*answer);
}

}  // namespace

SessionController SessionController::create(SessionControllerSettings settings) {
  return SessionController(std::make_shared<Shared>(std::move(settings)));
}

runtime::Async<ls::TokenAnswer> SessionController::request_token(std::optional<std::int64_t> min_expiry) const {
  shared_->settings.tasks.reap_finished();
  std::lock_guard lock(shared_->mutex);
  shared_->load_if_needed();
  std::uint64_t number = 0;
  auto receiver = shared_->open_slot(number);
  shared_->submit(ls::TokenRequest{min_expiry, number});
  return await_answer(std::move(receiver));
}

runtime::Async<ls::TokenAnswer> SessionController::report_rejected_token(std::string value) const {
  shared_->settings.tasks.reap_finished();
  std::lock_guard lock(shared_->mutex);
  shared_->load_if_needed();
  std::uint64_t number = 0;
  auto receiver = shared_->open_slot(number);
  shared_->submit(ls::RejectedToken{std::move(value), number});
  return await_answer(std::move(receiver));
}

void SessionController::note_authorization(std::string_view value) const {
  shared_->settings.tasks.reap_finished();
  std::lock_guard lock(shared_->mutex);
  shared_->load_if_needed();
  const auto jwt = bearer_jwt(value);
  if (!jwt) return;
  const auto claims = jwt_claims(*jwt);
  const auto subject = claims ? jwt_subject(*claims) : std::nullopt;
  const auto* signed_in = std::get_if<ls::SignedIn>(&shared_->state.user);
  if (signed_in == nullptr || !subject || *subject != signed_in->user_id) return;
  shared_->refusal_noted = true;
  shared_->refusal_generation = shared_->state.generation;
  shared_->publish_refusal(true);
}

void SessionController::clear_build_refusal() const {
  std::lock_guard lock(shared_->mutex);
  shared_->refusal_noted = false;
  shared_->publish_refusal(false);
}

void SessionController::forget_locally() const {
  shared_->settings.tasks.reap_finished();
  std::lock_guard lock(shared_->mutex);
  shared_->load_if_needed();
  shared_->submit(ls::ForgetLocally{});
}

std::optional<runtime::OneshotReceiver<bool>> SessionController::sign_out() const {
  shared_->settings.tasks.reap_finished();
  std::optional<runtime::OneshotReceiver<bool>> completion;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->load_if_needed();
    shared_->submit(ls::SignOut{});
    completion = std::move(shared_->revoke_completion);
    shared_->revoke_completion.reset();
  }
  return completion;
}

void SessionController::adopt_login_answer(LoginAnswer answer) const {
  shared_->settings.tasks.reap_finished();
  std::lock_guard lock(shared_->mutex);
  if (shared_->confirmation) shared_->confirmation->clear_for_new_login();
  shared_->submit(ls::Adopt{std::move(answer)});
}

void SessionController::attach_confirmation_state(std::shared_ptr<LoginConfirmationLink> state) const {
  std::lock_guard lock(shared_->mutex);
  if (state) {
    state->settle_owed_removals();
    if (std::holds_alternative<ls::SignedOut>(shared_->state.user)) state->clear_for_new_login();
  }
  shared_->confirmation = std::move(state);
}

runtime::WatchReceiver<ls::UserState> SessionController::user_state() const {
  return shared_->user_watch.subscribe();
}

runtime::WatchReceiver<bool> SessionController::build_refusal() const { return shared_->refusal_watch.subscribe(); }

}  // namespace tavrin::client_protocol
