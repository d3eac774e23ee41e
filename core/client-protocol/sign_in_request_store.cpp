#include "core/client-protocol/sign_in_request_store.h"

#include <ostream>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

bool is_request_id(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The backend itself answered that the request does not exist.
bool backend_ended(const LoginRouteFailure& failure) {
  return failure.status == 404 && !failure.transport && failure.code != "http_404";
}

bool ends_request(SignInRequestState state) {
  return state == SignInRequestState::denied || state == SignInRequestState::cancelled ||
         state == SignInRequestState::expired;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SignInRequest& request) {
  return out << "SignInRequest{" << request.request_id << ", <redacted>, " << request.wait_text << "}";
}

std::string sign_in_request_item_name(EnvironmentIndex environment) {
  return "client-protocol.sign_in_request." + std::string(environment_name(environment));
}

std::vector<std::uint8_t> sign_in_request_record(const SignInRequest& request) {
  json::JsonObject object;
  object.insert("request_id", json::JsonValue::from_str(request.request_id));
  object.insert("request_token", json::JsonValue::from_str(request.request_token));
  object.insert("wait_text", json::JsonValue::from_str(request.wait_text));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(object)));
  return {text.begin(), text.end()};
}

std::optional<SignInRequest> read_sign_in_request_record(std::span<const std::uint8_t> bytes) {
  auto parsed = json::parse(bytes);
  const json::JsonObject* object = parsed ? parsed->as_object() : nullptr;
  if (object == nullptr) return std::nullopt;
  auto text = [object](std::string_view key) -> std::optional<std::string> {
    const json::JsonValue* value = object->get(key);
    auto found = value != nullptr ? value->as_str() : std::nullopt;
    if (!found) return std::nullopt;
    return std::string(*found);
  };
  auto id = text("request_id");
  auto token = text("request_token");
  if (!id || !is_request_id(*id) || !token) return std::nullopt;
  return SignInRequest{std::move(*id), std::move(*token), text("wait_text").value_or("")};
}

SignInRequestStore::SignInRequestStore(Settings settings)
    : settings_(std::move(settings)),
      item_name_(sign_in_request_item_name(settings_.environment)),
      view_(SignInRequestView{}) {}

SignInRequestStore::Created SignInRequestStore::create(Settings settings, const runtime::RuntimeHandle& runtime) {
  auto store = std::make_shared<SignInRequestStore>(std::move(settings));
  {
    std::lock_guard lock(store->mutex_);
    store->load_locked();
  }
  Tasks tasks;
  tasks.spawn_on(runtime, follow_session(store, store->settings_.controller.user_state()));
  tasks.spawn_on(runtime, store->refresh());
  return Created{std::move(store), std::move(tasks)};
}

runtime::WatchReceiver<SignInRequestView> SignInRequestStore::watch() const { return view_.subscribe(); }

void SignInRequestStore::load_locked() {
  if (loaded_) return;
  auto stored = settings_.secrets->read(item_name_);
  if (!stored) return;  // tried again at the next look
  loaded_ = true;
  if (!stored->has_value()) return;
  // A record that does not parse stays in place; the next adopt overwrites it.
  auto request = read_sign_in_request_record(**stored);
  if (!request) return;
  held_ = Held::pending;
  request_ = std::move(*request);
  state_ = SignInRequestState::pending;
  publish_locked();
}

void SignInRequestStore::publish_locked() {
  SignInRequestView view;
  if (held_ == Held::pending) {
    view.kind = SignInRequestView::Kind::waiting;
    view.wait_text = request_.wait_text;
    view.ready = state_ == SignInRequestState::matured || state_ == SignInRequestState::redeemed;
  } else if (held_ == Held::closed) {
    view.kind = SignInRequestView::Kind::closed;
  }
  view_.send_if_modified([&view](SignInRequestView& value) {
    if (value == view) return false;
    value = std::move(view);
    return true;
  });
}

std::optional<std::pair<SignInRequest, SignInRequestState>> SignInRequestStore::current() {
  std::lock_guard lock(mutex_);
  load_locked();
  if (held_ != Held::pending) return std::nullopt;
  return std::make_pair(request_, state_);
}

runtime::Async<Expected<void, SignInStoreFailure>> SignInRequestStore::adopt(SignInRequest request) {
  auto self = shared_from_this();
  {
    // Written and taken under one lock, so that racing adopts and finishes
    // leave the record and the store state naming the same request.
    std::lock_guard lock(mutex_);
    if (settings_.secrets->write(item_name_, sign_in_request_record(request))) {
      loaded_ = true;
      held_ = Held::pending;
      request_ = std::move(request);
      state_ = SignInRequestState::pending;
      publish_locked();
      co_return Expected<void, SignInStoreFailure>{};
    }
  }
  // A request this device cannot keep is withdrawn; the outcome is not read.
  auto cancelled = co_await settings_.client.cancel_sign_in_request(std::move(request.request_id),
                                                                    std::move(request.request_token));
  (void)cancelled;
  co_return tl::unexpected(SignInStoreFailure{});
}

void SignInRequestStore::note_request_state(const SignInRequest& request, SignInRequestState state) {
  std::lock_guard lock(mutex_);
  if (held_ != Held::pending || request_.request_id != request.request_id) return;
  request_ = request;
  state_ = state;
  publish_locked();
}

void SignInRequestStore::finish(std::string_view request_id, bool closed) {
  std::lock_guard lock(mutex_);
  if (held_ != Held::pending || request_.request_id != request_id) return;
  (void)settings_.secrets->remove(item_name_);  // a failed delete changes nothing here
  held_ = closed ? Held::closed : Held::none;
  request_ = SignInRequest{};
  publish_locked();
}

void SignInRequestStore::acknowledge_closed() {
  std::lock_guard lock(mutex_);
  if (held_ != Held::closed) return;
  held_ = Held::none;
  publish_locked();
}

runtime::Async<void> SignInRequestStore::refresh() {
  auto self = shared_from_this();
  auto pending = self->current();
  if (!pending) co_return;
  SignInRequest request = std::move(pending->first);
  auto read = co_await self->settings_.client.poll_sign_in_request(request.request_id, request.request_token);
  if (read) {
    if (ends_request(*read)) {
      self->finish(request.request_id, true);
    } else {
      self->note_request_state(request, *read);
    }
  } else if (backend_ended(read.error())) {
    self->finish(request.request_id, true);
  }
}

runtime::Async<void> SignInRequestStore::follow_session(std::weak_ptr<SignInRequestStore> store,
                                                        runtime::WatchReceiver<SessionController::UserState> users) {
  for (;;) {
    const bool changed = co_await users.changed();
    if (!changed) co_return;
    const bool settled = !std::holds_alternative<login_session::NotLoaded>(*users.borrow());
    auto live = store.lock();
    if (!live) co_return;
    if (settled) live->acknowledge_closed();
  }
}

}  // namespace tavrin::client_protocol
