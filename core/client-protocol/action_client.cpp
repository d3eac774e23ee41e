#include "core/client-protocol/action_client.h"

#include <limits>
#include <span>
#include <utility>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {
namespace {

namespace fx = action_effect;
namespace in = action_input;

// A non-empty JSON object of a body, handed back as a value; nothing else.
std::optional<json::JsonValue> non_empty_object(std::span<const std::uint8_t> body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object() || parsed->as_object()->size() == 0) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

// --- AccountActionTransport ----------------------------------------------------

runtime::Async<ActionPost> AccountActionTransport::send_action(std::string id, std::string kind,
                                                              json::JsonObject payload) {
  json::JsonObject body;
  body.insert("action_id", json::JsonValue::from_string(std::move(id)));
  body.insert("kind", json::JsonValue::from_string(std::move(kind)));
  body.insert("payload", json::JsonValue::from_object(std::move(payload)));
  body.insert("in_call", json::JsonValue::from_bool(in_call_ ? in_call_() : false));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(body)));
  ApiRequest request;
  request.method = HttpMethod::post;
  request.url = ApiPath::parse("api/actions").to_url(transport_->api_origin());
  request.body = std::vector<std::uint8_t>(text.begin(), text.end());
  request.bound = kAccountDocumentAnswerBound;
  auto transport = transport_;
  auto sent = co_await transport->send(std::move(request));
  if (!sent) co_return ActionPost{tl::unexpected(std::move(sent.error())), 0};
  const std::string* header = sent->head.header("retry-after");
  const double retry_after =
      retry_after_seconds(header ? std::optional<std::string_view>(*header) : std::nullopt);
  co_return ActionPost{into_success_body(std::move(*sent)), retry_after};
}

runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> AccountActionTransport::query_action(std::string id) {
  auto path = ApiPath::push_segment(ApiPath::parse("api/actions"), id);
  if (!path) co_return tl::unexpected(ApiError::invalid_params());
  ApiRequest request;
  request.url = path->to_url(transport_->api_origin());
  request.bound = kAccountDocumentAnswerBound;
  auto transport = transport_;
  auto sent = co_await transport->send(std::move(request));
  if (!sent) co_return tl::unexpected(std::move(sent.error()));
  co_return into_success_body(std::move(*sent));
}

// --- ActionClient ------------------------------------------------------------------

struct ActionClient::Private {};

ActionClient::ActionClient(const Private&, runtime::RuntimeHandle runtime, Tasks tasks,
                           std::shared_ptr<RandomSource> random, std::shared_ptr<ActionTransport> transport,
                           std::shared_ptr<Outgoing> outgoing)
    : runtime_(std::move(runtime)),
      tasks_(std::move(tasks)),
      random_(std::move(random)),
      transport_(std::move(transport)),
      outgoing_(std::move(outgoing)) {}

std::shared_ptr<ActionClient> ActionClient::create(runtime::RuntimeHandle runtime, Tasks tasks,
                                                   std::shared_ptr<RandomSource> random,
                                                   std::shared_ptr<ActionTransport> transport,
                                                   std::shared_ptr<Outgoing> outgoing) {
  return std::make_shared<ActionClient>(Private{}, std::move(runtime), std::move(tasks), std::move(random),
                                        std::move(transport), std::move(outgoing));
}

runtime::Async<ActionResult> ActionClient::perform(AccountActionKind kind, std::shared_ptr<PlayoutListener> listener) {
  tasks_.reap_finished();
  auto [sender, receiver] = runtime::oneshot<ActionResult>();
  Playouts playouts;
  {
    std::lock_guard lock(mutex_);
    const std::string id = uuid_v4(*random_);
    waiters_.insert_or_assign(id, Waiter{std::move(sender), std::move(listener)});
    playouts = run_locked(in::Submit{id, std::move(kind)});
  }
  deliver(std::move(playouts));
  auto result = co_await receiver.recv();
  if (!result) co_return RequestFailure::from_code("cancelled");
  co_return std::move(*result);
}

void ActionClient::submit(ActionInput input) {
  if (!std::holds_alternative<in::SendAnswered>(input) && !std::holds_alternative<in::SendFailed>(input) &&
      !std::holds_alternative<in::QueryAnswered>(input) && !std::holds_alternative<in::QueryFailed>(input) &&
      !std::holds_alternative<in::TimerFired>(input)) {
    tasks_.reap_finished();
  }
  Playouts playouts;
  {
    std::lock_guard lock(mutex_);
    playouts = run_locked(std::move(input));
  }
  deliver(std::move(playouts));
}

ActionClient::Playouts ActionClient::run_locked(ActionInput input) {
  const double jitter = jitter_factor(*random_);
  auto effects = step_actions(state_, std::move(input), jitter);
  Playouts playouts;
  const std::weak_ptr<ActionClient> weak = weak_from_this();
  for (auto& effect : effects) {
    if (auto* send = std::get_if<fx::Send>(&effect)) {
      requests_.push_back(tasks_.spawn_on(runtime_, send_task(weak, transport_, std::move(*send))));
    } else if (auto* query = std::get_if<fx::Query>(&effect)) {
      requests_.push_back(tasks_.spawn_on(runtime_, query_task(weak, transport_, std::move(*query))));
    } else if (auto* start = std::get_if<fx::StartTimer>(&effect)) {
      TAVRIN_CHECK(timer_serial_ != std::numeric_limits<std::uint64_t>::max());
      const std::uint64_t serial = ++timer_serial_;
      Timer& timer = timers_[{start->timer, start->id}];
      if (timer.task) timer.task->abort();
      timer.serial = serial;
      timer.task = tasks_.spawn_on(runtime_, timer_task(weak, start->timer, start->id, serial, start->delay));
    } else if (auto* cancel = std::get_if<fx::CancelTimer>(&effect)) {
      auto found = timers_.find({cancel->timer, cancel->id});
      if (found != timers_.end()) {
        if (found->second.task) found->second.task->abort();
        timers_.erase(found);
      }
    } else if (auto* playout = std::get_if<fx::Playout>(&effect)) {
      auto found = waiters_.find(playout->id);
      if (found != waiters_.end() && found->second.listener) {
        playouts.emplace_back(found->second.listener, playout->seconds);
      }
    } else if (auto* complete = std::get_if<fx::Complete>(&effect)) {
      auto found = waiters_.find(complete->id);
      if (found != waiters_.end()) {
        (void)std::move(found->second.sender).send(std::move(complete->result));
        waiters_.erase(found);
      }
    } else if (std::holds_alternative<fx::AbortRequests>(effect)) {
      for (const auto& request : requests_) request.abort();
      requests_.clear();
    }
  }
  // All pending actions together count as one request in flight.
  const bool pending = !state_.closed && !state_.pending.empty();
  if (pending && !in_flight_ && outgoing_) {
    outgoing_->begin();
    in_flight_ = true;
  } else if (!pending && in_flight_) {
    outgoing_->end();
    in_flight_ = false;
  }
  return playouts;
}

void ActionClient::deliver(Playouts playouts) {
  for (auto& [listener, seconds] : playouts) listener->playout(seconds);
}

runtime::Async<void> ActionClient::send_task(std::weak_ptr<ActionClient> weak,
                                             std::shared_ptr<ActionTransport> transport, fx::Send send) {
  auto post = co_await transport->send_action(send.id, send.kind, std::move(send.payload));
  auto client = weak.lock();
  if (!client) co_return;
  if (post.body) {
    client->submit(in::SendAnswered{std::move(send.id), std::move(*post.body), send.attempt});
  } else {
    client->submit(in::SendFailed{std::move(post.body.error()), std::move(send.id), send.attempt, post.retry_after});
  }
}

runtime::Async<void> ActionClient::query_task(std::weak_ptr<ActionClient> weak,
                                              std::shared_ptr<ActionTransport> transport, fx::Query query) {
  auto answer = co_await transport->query_action(query.id);
  auto client = weak.lock();
  if (!client) co_return;
  if (answer) {
    client->submit(in::QueryAnswered{std::move(query.id), std::move(*answer), query.probe});
  } else {
    client->submit(in::QueryFailed{std::move(answer.error()), std::move(query.id), query.probe});
  }
}

runtime::Async<void> ActionClient::timer_task(std::weak_ptr<ActionClient> weak, ActionTimer timer, std::string id,
                                              std::uint64_t serial, double delay) {
  co_await runtime::sleep_for(duration_from_seconds(delay));
  auto client = weak.lock();
  if (!client) co_return;
  Playouts playouts;
  {
    std::lock_guard lock(client->mutex_);
    auto found = client->timers_.find({timer, id});
    // A timer replaced or cancelled meanwhile does nothing.
    if (found == client->timers_.end() || found->second.serial != serial) co_return;
    client->timers_.erase(found);
    playouts = client->run_locked(in::TimerFired{timer, std::move(id)});
  }
  deliver(std::move(playouts));
}

// --- Account operations --------------------------------------------------------------

runtime::Async<ActionResult> perform_operation(std::shared_ptr<const AccountApiTransport> transport,
                                               AccountOperation operation, OperationFollowUp follow_up) {
  auto request = operation.request();
  if (!request) co_return RequestFailure::from_code("invalid_params");
  ApiRequest api;
  api.method = request->method;
  api.url = request->path.to_url(transport->api_origin());
  if (request->body) {
    const std::string text = json::to_text(json::JsonValue::from_object(std::move(*request->body)));
    api.body = std::vector<std::uint8_t>(text.begin(), text.end());
  }
  const bool update_bubble = std::holds_alternative<operation::UpdateBubble>(operation.value());
  const bool delete_bubble = std::holds_alternative<operation::DeleteBubble>(operation.value());
  if (update_bubble || delete_bubble) {
    auto sent = co_await transport->send_with_retry(std::move(api), false);
    if (!sent) co_return RequestFailure::from_api_error(std::move(sent.error()));
    auto body = into_success_body(std::move(*sent));
    if (!body) co_return RequestFailure::from_api_error(std::move(body.error()));
    co_return ActionAnswer::from_body(std::span<const std::uint8_t>(*body));
  }
  auto sent = co_await transport->send(std::move(api));
  if (!sent) co_return RequestFailure::from_api_error(std::move(sent.error()));
  auto body = into_success_body(std::move(*sent));
  if (!body) co_return RequestFailure::from_api_error(std::move(body.error()));
  const std::span<const std::uint8_t> bytes(*body);
  if (operation.answer_kind() == OperationAnswer::account_answer) (void)adopt_account_answer(bytes, follow_up.scope);
  if (const auto* update = std::get_if<operation::UpdateProfile>(&operation.value())) {
    if (follow_up.profile_updated) follow_up.profile_updated(update->fields);
  } else if (std::holds_alternative<operation::DeleteProfileAvatar>(operation.value())) {
    if (follow_up.avatar_removed) follow_up.avatar_removed();
  } else if (std::holds_alternative<operation::CompleteOnboarding>(operation.value())) {
    if (follow_up.refresh_relations) follow_up.refresh_relations();
  }
  co_return non_empty_object(bytes);
}

}  // namespace tavrin::client_protocol
