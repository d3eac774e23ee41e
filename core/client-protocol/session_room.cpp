#include "core/client-protocol/session_room.h"

#include <cmath>

#include "core/base/json_text.h"
#include "core/client-protocol/host_admission.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/client-protocol/room_key.h"

namespace tavrin::client_protocol::client_runtime {

namespace {

using json::JsonValue;
using runtime::Async;

constexpr BodyBound kSessionBound{"account_document", 16'777'216, BoundKind::bounded_named};
constexpr BodyBound kAnswerBound{"account_answer", 65'536, BoundKind::bounded_named};
constexpr double kShortRequestSeconds = 10;

HttpRequest make_request(const AccountRuntime& account, HttpMethod method, std::string_view path) {
  HttpRequest request;
  request.method = method;
  request.url = account.context().environment->api_origin() + std::string(path);
  return request;
}

std::optional<JsonValue> json_body(const HttpAnswer& answer) {
  if (!answer.body) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(answer.body->data()), answer.body->size());
  auto parsed = json::parse_text(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// 403 with a `detail` of exactly "account_suspended" or "onboarding_required".
bool refused_by_standing(const HttpAnswer& answer) {
  if (answer.head.status != 403) return false;
  const auto body = json_body(answer);
  if (!body) return false;
  const JsonValue* detail = body->get("detail");
  const auto text = detail == nullptr ? std::nullopt : detail->as_str();
  return text == "account_suspended" || text == "onboarding_required";
}

session::RequestOutcome failed(std::uint8_t kind = 0, double retry = 0) {
  return session::RequestFailed{kind, retry};
}

}  // namespace

std::uint8_t establishment_state(std::string_view text) {
  if (text == "core_queued" || text == "core_spawning" || text == "room_attaching") return 0;
  if (text == "room_attached") return 1;
  if (text == "core_ready" || text == "none") return 2;
  if (text == "failed") return 3;
  return 4;
}

double retry_after_of(const AnswerHead& head) {
  const std::string* value = head.header("retry-after");
  if (value == nullptr) return 0;
  return retry_after_seconds(std::string_view(*value));
}

Async<bool> RoomAuthorizer::authorize(std::string session_id, std::string participant_sid, std::string nonce) const {
  SharedAccount account = account_;
  if (!account || !account->context().sender || !account->context().environment) co_return false;
  HttpRequest request = make_request(*account, HttpMethod::post, "/api/session/authorization");
  json::JsonObject body{{"session_id", JsonValue::from_string(std::move(session_id))},
                        {"participant_sid", JsonValue::from_string(std::move(participant_sid))},
                        {"nonce", JsonValue::from_string(std::move(nonce))}};
  request.with_json_body(JsonValue::from_object(std::move(body)));
  auto sender = account->context().sender;
  auto answer = co_await sender->send(std::move(request), kAnswerBound);
  co_return answer && answer->head.status == 200;
}

SessionRoom::SessionRoom(std::string client_build, std::string connect_id, std::shared_ptr<RoomConnector> connector,
                         std::function<void(std::string, std::vector<std::pair<std::string, std::string>>)> recorder)
    : client_build_(std::move(client_build)),
      connect_id_(std::move(connect_id)),
      connector_(std::move(connector)),
      recorder_(std::move(recorder)) {
  auto [events, event_receiver] = runtime::unbounded_channel<TaggedRoomEvent>();
  auto [probes, probe_receiver] = runtime::unbounded_channel<std::monostate>();
  auto [snapshots, snapshot_receiver] = runtime::unbounded_channel<std::shared_ptr<const SessionAnswer>>();
  auto [signals, signal_receiver] = runtime::unbounded_channel<std::monostate>();
  event_sender_.emplace(std::move(events));
  probe_sender_.emplace(std::move(probes));
  snapshot_sender_.emplace(std::move(snapshots));
  signal_sender_.emplace(std::move(signals));
  event_receiver_.emplace(std::move(event_receiver));
  probe_receiver_.emplace(std::move(probe_receiver));
  snapshot_receiver_.emplace(std::move(snapshot_receiver));
  signal_receiver_.emplace(std::move(signal_receiver));
}

Async<session::RequestOutcome> SessionRoom::request_session(bool forced, bool voice_demand) {
  std::uint64_t generation = 0;
  SharedAccount account;
  {
    std::lock_guard lock(mutex_);
    if (!forced) ++request_generation_;
    generation = request_generation_;
    if (slot_) account = slot_->account;
  }
  if (!account) co_return failed();
  const AccountRequestContext& context = account->context();
  if (!context.sender || !context.environment || !context.random) co_return failed();
  auto key = room_key::new_request_key(*context.random);
  if (!key) co_return failed();

  HttpRequest request = make_request(*account, HttpMethod::post, "/api/session");
  if (context.locale) request.headers.set("X-Client-Timezone", context.locale->time_zone());
  json::JsonObject body{
      {"client_connect_id", JsonValue::from_str(connect_id_)},
      {"app_version", JsonValue::from_str(context.identity.app_version)},
      {"app_build", JsonValue::from_str(context.identity.app_build)},
      {"device_memory_bytes", JsonValue::from_number(static_cast<double>(context.device_memory_bytes))},
      {"platform", JsonValue::from_str(context.identity.platform)},
      {"world_ready", JsonValue::from_bool(false)},
      {"rig_ready", JsonValue::from_bool(false)},
      {"room_demand", JsonValue::from_str(voice_demand ? "voice" : "none")},
      {"room_public_key", JsonValue::from_str(key->public_text())},
  };
  request.with_json_body(JsonValue::from_object(std::move(body)));
  auto sender = context.sender;
  auto sent = co_await sender->send(std::move(request), kSessionBound);
  if (!sent) {
    // A transport failure may mean the endpoints moved: the environment
    // document is refreshed, unless it just changed.
    const AuthorizationFailure& failure = sent.error();
    if (failure.kind == AuthorizationFailure::Kind::transport &&
        failure.transport != TransportErrorKind::environment_document_changed) {
      context.environment->force_refresh(ActiveEnvironment::kRefreshTransport);
    }
    co_return failed();
  }
  const HttpAnswer& answer = *sent;
  if (!answer.body) co_return failed();
  if (!answer.is_success()) co_return failed(refused_by_standing(answer) ? 1 : 0, retry_after_of(answer.head));
  const std::string_view text(reinterpret_cast<const char*>(answer.body->data()), answer.body->size());
  auto read = SessionAnswer::from_bytes(text, context.identity.platform);
  if (!read) co_return failed();
  // The room URL must lie on a host the active environment admits (the
  // refusal is reported by the environment).
  auto admitted = context.environment->url_for(ServerField::livekit_url, read->livekit_url);
  if (!admitted) {
    context.environment->force_refresh(ActiveEnvironment::kRefreshHostRejected);
    co_return failed();
  }
  std::optional<std::string> opened_key;
  if (read->room_key) {
    auto opened = room_key::open_sealed(*key, *read->room_key, read->session_id);
    if (!opened) co_return failed();
    opened_key = std::move(*opened);
  }

  auto shared = std::make_shared<const SessionAnswer>(std::move(*read));
  session::RequestEstablished established;
  established.config = session::ClientSessionConfig::from_json(shared->client_session_config);
  {
    std::lock_guard lock(mutex_);
    if (!slot_ || slot_->account != account || (!forced && request_generation_ != generation)) {
      co_return session::RequestStale{};
    }
    if (forced) co_return established;
    if (shared->requires_update(client_build_)) {
      established.update_required = 1;
      co_return established;
    }
    const std::string& id = shared->session_id;
    established.session_app = id.size() >= 12 && id.starts_with("session_app_") ? 1 : 0;
    if (snapshots_taken_) snapshot_sender_->send(shared);
    slot_->stored = StoredSession{shared, admitted->url, admitted->host, std::move(opened_key)};
    identity_.send(RoomIdentity{std::in_place, shared->room, connect_id_});
  }
  account->tasks().reap_finished();
  if (const auto& receive = account->receivers().session_answer) receive(shared);
  co_return established;
}

Async<bool> SessionRoom::connect_room(bool reconnect) {
  RoomConnectParameters parameters;
  std::optional<RoomLink> link;
  {
    std::lock_guard lock(mutex_);
    if (!slot_ || !slot_->stored) co_return false;
    const StoredSession& stored = *slot_->stored;
    parameters = RoomConnectParameters{stored.room_url,         stored.room_host,
                                       stored.answer->token,    stored.answer->session_id,
                                       stored.answer->participant_identity, stored.room_key};
    session_app_ = stored.answer->session_id.starts_with("session_app_");
    room_generation_ = ++connect_counter_;
    state_ = RoomState::connecting;
    link.emplace(RoomLink{room_generation_, stored.answer->session_id, *event_sender_,
                          std::make_shared<const RoomAuthorizer>(slot_->account)});
  }
  const std::uint64_t generation = link->generation;
  in_use_.send(true);
  bool joined = false;
  if (auto connector = connector_) joined = co_await connector->connect(std::move(parameters), reconnect, std::move(*link));
  in_use_.send(joined);
  {
    std::lock_guard lock(mutex_);
    if (state_ != RoomState::not_joined && room_generation_ == generation) {
      state_ = joined ? RoomState::joined : RoomState::not_joined;
    }
  }
  co_return joined;
}

Async<void> SessionRoom::leave_room() {
  {
    std::lock_guard lock(mutex_);
    state_ = RoomState::not_joined;
  }
  if (auto connector = connector_) co_await connector->leave();
  in_use_.send(false);
}

Async<session::EstablishmentPoll> SessionRoom::poll_establishment() {
  SharedAccount account;
  {
    std::lock_guard lock(mutex_);
    if (state_ != RoomState::joined) {
      probe_sender_->send(std::monostate{});
      co_return session::EstablishmentPoll{4, 0, 0};
    }
    if (slot_) account = slot_->account;
  }
  if (!account || !account->context().sender || !account->context().environment) {
    co_return session::EstablishmentPoll{4, 0, 0};
  }
  HttpRequest request = make_request(*account, HttpMethod::get, "/api/session/establishment");
  request.timeout_seconds = kShortRequestSeconds;
  auto sender = account->context().sender;
  auto sent = co_await sender->send(std::move(request), kAnswerBound);
  if (!sent) co_return session::EstablishmentPoll{4, 0, 0};
  const auto body = sent->head.status == 200 ? json_body(*sent) : std::nullopt;
  const JsonValue* state = body ? body->get("state") : nullptr;
  const auto state_text = state == nullptr ? std::nullopt : state->as_str();
  if (!state_text) co_return session::EstablishmentPoll{4, 0, retry_after_of(sent->head)};
  session::EstablishmentPoll poll;
  poll.state = establishment_state(*state_text);
  auto number = [&body](std::string_view key) {
    const JsonValue* value = body->get(key);
    const auto found = value == nullptr ? std::nullopt : value->as_number();
    return found && std::isfinite(*found) ? std::max(*found, 0.0) : 0.0;
  };
  if (poll.state == 3) poll.failed_retry = number("retry_after_s");
  poll.poll_delay = number("poll_after_s");
  co_return poll;
}

Async<std::uint8_t> SessionRoom::reconnect_session() {
  SharedAccount account = current_context();
  if (!account || !account->context().sender || !account->context().environment) co_return 2;
  HttpRequest request = make_request(*account, HttpMethod::post, "/api/session/reconnect");
  request.timeout_seconds = kShortRequestSeconds;
  auto sender = account->context().sender;
  auto sent = co_await sender->send(std::move(request), kAnswerBound);
  if (!sent || sent->head.status != 200) co_return 2;
  const auto body = json_body(*sent);
  const JsonValue* superseded = body ? body->get("superseded") : nullptr;
  const auto flag = superseded == nullptr ? std::nullopt : superseded->as_bool();
  if (!flag) co_return 2;
  co_return *flag ? 0 : 1;
}

void SessionRoom::request_account_pass() {
  if (SharedAccount account = current_context()) {
    if (const auto& pass = account->receivers().pass_requested) pass();
  }
}

void SessionRoom::signal_waiters(bool) {
  std::lock_guard lock(mutex_);
  if (signals_taken_) signal_sender_->send(std::monostate{});
}

void SessionRoom::record_event(std::string name, std::vector<std::pair<std::string, std::string>> fields) {
  if (recorder_) recorder_(std::move(name), std::move(fields));
}

SharedAccount SessionRoom::current_context() const {
  std::lock_guard lock(mutex_);
  return slot_ ? slot_->account : nullptr;
}

void SessionRoom::open_slot(SharedAccount account) {
  std::lock_guard lock(mutex_);
  slot_ = Slot{std::move(account), std::nullopt};
}

void SessionRoom::forget_session() {
  {
    std::lock_guard lock(mutex_);
    slot_.reset();
  }
  identity_.send(std::nullopt);
}

std::vector<session::SessionInput> SessionRoom::room_commands(std::uint64_t generation, const RoomEvent& event) {
  std::lock_guard lock(mutex_);
  if (state_ == RoomState::not_joined || generation != room_generation_) return {};
  std::vector<session::SessionInput> out;
  if (const auto* flag = std::get_if<RoomFlag>(&event)) {
    out.emplace_back(session::input::AgentPresence{flag->value != 0});
  } else if (const auto* text = std::get_if<RoomText>(&event)) {
    out.emplace_back(session::input::RoomText{text->text});
  } else {
    const auto value = std::get<RoomEnded>(event).value;
    state_ = RoomState::not_joined;
    out.emplace_back(session::input::AgentPresence{false});
    out.emplace_back(session::input::RoomText{std::nullopt});
    // A session-app room that ended for a reason was taken from this client;
    // any other end is a dropped room.
    if (session_app_ && value != 0) {
      out.emplace_back(session::input::RemovedFromRoom{});
    } else {
      out.emplace_back(session::input::RoomDisconnected{value == 1});
    }
  }
  return out;
}

void SessionRoom::start_pump(const Tasks& tasks, const runtime::RuntimeHandle& runtime, session::DriverInbox inbox) {
  std::optional<runtime::UnboundedReceiver<TaggedRoomEvent>> events;
  std::optional<runtime::UnboundedReceiver<std::monostate>> probes;
  {
    std::lock_guard lock(mutex_);
    events.swap(event_receiver_);
    probes.swap(probe_receiver_);
  }
  if (!events || !probes) return;
  std::weak_ptr<SessionRoom> weak = weak_from_this();
  auto event_pump = [](std::weak_ptr<SessionRoom> room, runtime::UnboundedReceiver<TaggedRoomEvent> receiver,
                       session::DriverInbox to) -> Async<void> {
    for (;;) {
      auto item = co_await receiver.recv();
      if (!item) co_return;
      auto strong = room.lock();
      if (!strong) co_return;
      for (auto& command : strong->room_commands(item->first, item->second)) to.send_lifecycle(std::move(command));
    }
  };
  auto probe_pump = [](runtime::UnboundedReceiver<std::monostate> receiver, session::DriverInbox to) -> Async<void> {
    for (;;) {
      auto item = co_await receiver.recv();
      if (!item) co_return;
      to.send_lifecycle(session::input::RoomDisconnected{false});
    }
  };
  tasks.spawn_on(runtime, event_pump(weak, std::move(*events), inbox));
  tasks.spawn_on(runtime, probe_pump(std::move(*probes), std::move(inbox)));
}

RoomState SessionRoom::room_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::optional<StoredSession> SessionRoom::stored_session() const {
  std::lock_guard lock(mutex_);
  if (!slot_) return std::nullopt;
  return slot_->stored;
}

std::optional<runtime::UnboundedReceiver<std::shared_ptr<const SessionAnswer>>> SessionRoom::take_snapshots() {
  std::lock_guard lock(mutex_);
  snapshots_taken_ = true;
  return std::exchange(snapshot_receiver_, std::nullopt);
}

std::optional<runtime::UnboundedReceiver<std::monostate>> SessionRoom::take_signals() {
  std::lock_guard lock(mutex_);
  signals_taken_ = true;
  return std::exchange(signal_receiver_, std::nullopt);
}

}  // namespace tavrin::client_protocol::client_runtime
