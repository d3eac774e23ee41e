#include "core/client-protocol/event_stream_client.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/base/json_text.h"
#include "core/base/panic.h"
#include "core/client-protocol/retry_schedule.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {

using runtime::Async;

namespace {

// The size counted for an account answer handed to the owner: the largest line
// the stream may carry.
constexpr std::size_t kAccountAnswerShares = 1'048'583;
// The largest piece of the stream's body handed on at once.
constexpr std::size_t kStreamPieceBytes = 65'536;

Failure transport_failure(const TransportError& error) {
  return error.to_failure("the event stream request failed");
}

}  // namespace

// --- StreamShare and StreamBudget -----------------------------------------

StreamShare::StreamShare(StreamShare&& other) noexcept
    : budget_(std::move(other.budget_)), shares_(std::exchange(other.shares_, 0)) {}

StreamShare& StreamShare::operator=(StreamShare&& other) noexcept {
  if (this != &other) {
    StreamShare old(std::move(*this));
    budget_ = std::move(other.budget_);
    shares_ = std::exchange(other.shares_, 0);
  }
  return *this;
}

StreamShare::~StreamShare() {
  if (budget_) budget_->give_back(shares_);
}

StreamBudget::StreamBudget() : sender_(std::size_t{0}) {}

std::shared_ptr<StreamBudget> StreamBudget::create() { return std::make_shared<StreamBudget>(); }

StreamShare StreamBudget::take(std::size_t shares) {
  std::lock_guard lock(mutex_);
  if (shares > std::numeric_limits<std::size_t>::max() - held_) {
    base::panic("the held shares fit a usize");
  }
  held_ += shares;
  sender_.send(held_);
  return StreamShare(shared_from_this(), shares);
}

void StreamBudget::give_back(std::size_t shares) {
  std::lock_guard lock(mutex_);
  if (shares > held_) base::panic("a share is given back once");
  held_ -= shares;
  sender_.send(held_);
}

std::size_t StreamBudget::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

runtime::WatchReceiver<std::size_t> StreamBudget::watch() const { return sender_.subscribe(); }

// --- TransportStreamAuthorizer ---------------------------------------------

Async<Expected<HttpAnswer>> TransportStreamAuthorizer::send(HttpRequest request, BodyBound bound) {
  auto transport = transport_;
  auto answer = co_await transport->send(std::move(request), bound);
  if (!answer) co_return tl::unexpected(transport_failure(answer.error()));
  co_return std::move(*answer);
}

Async<Expected<StreamingAnswer>> TransportStreamAuthorizer::send_streaming(HttpRequest request) {
  auto transport = transport_;
  // A long-lived stream: no stall limit of its own (the machine's renewals and
  // the server's comments keep it moving), no bound on its total length.
  StreamingBound bound;
  bound.open_budget = std::numeric_limits<std::uint64_t>::max();
  bound.bound = BodyBound{"event_stream", 0, BoundKind::unbounded};
  const double no_stall = std::numeric_limits<double>::infinity();
  auto answer = co_await transport->send_streaming(std::move(request), no_stall, bound);
  if (!answer) co_return tl::unexpected(transport_failure(answer.error()));
  co_return std::move(*answer);
}

// --- Pure helpers ------------------------------------------------------------

std::optional<double> authorization_expiry(const Expected<HttpAnswer>& answer) {
  if (!answer || answer->head.status != 200 || !answer->body) return std::nullopt;
  auto parsed = json::parse(std::span<const std::uint8_t>(*answer->body));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::JsonValue* expires = parsed->get("expires_in");
  if (expires == nullptr) return std::nullopt;
  const auto seconds = expires->as_number();
  if (!seconds || !(*seconds >= 0)) return std::nullopt;
  return *seconds == 0 ? 0.0 : *seconds;
}

std::optional<runtime::Clock::duration> stream_timer_delay(double seconds) {
  if (std::isnan(seconds) || seconds < 0 || seconds >= 18446744073709551616.0) return std::nullopt;
  // Below 2^-31 s rounds to zero nanoseconds; the rest saturates.
  return duration_from_seconds(seconds);
}

// --- StreamClient --------------------------------------------------------------

struct StreamClient::Private {};

StreamClient::StreamClient(const Private&, runtime::RuntimeHandle runtime,
                           runtime::WeakTaskSet tasks, std::shared_ptr<StreamAuthorizer> authorizer,
                           std::shared_ptr<OriginSource> origin,
                           std::shared_ptr<RandomSource> random,
                           runtime::UnboundedSender<StreamItem> owner)
    : runtime_(std::move(runtime)),
      tasks_(std::move(tasks)),
      authorizer_(std::move(authorizer)),
      origin_(std::move(origin)),
      random_(std::move(random)),
      owner_(std::move(owner)),
      budget_(StreamBudget::create()),
      machine_(EventStreamMachine::standard_schedule()) {}

StreamClient::Created StreamClient::create(runtime::RuntimeHandle runtime,
                                           std::shared_ptr<StreamAuthorizer> authorizer,
                                           std::shared_ptr<OriginSource> origin,
                                           std::shared_ptr<RandomSource> random,
                                           runtime::UnboundedSender<StreamItem> owner) {
  runtime::TaskSet tasks;
  auto client = std::make_shared<StreamClient>(Private{}, std::move(runtime), tasks.downgrade(),
                                               std::move(authorizer), std::move(origin),
                                               std::move(random), std::move(owner));
  return Created{std::move(client), std::move(tasks)};
}

void StreamClient::submit(StreamInput input) {
  std::lock_guard lock(mutex_);
  step_locked(std::move(input));
}

void StreamClient::close() {
  if (auto tasks = tasks_.upgrade()) tasks->reap_finished();
  submit(stream_input::Close{});
}

void StreamClient::submit_resume() {
  if (auto tasks = tasks_.upgrade()) tasks->reap_finished();
  submit(stream_input::Resume{});
}

bool StreamClient::is_live() const {
  std::lock_guard lock(mutex_);
  return machine_.is_live();
}

std::optional<std::uint64_t> StreamClient::live_generation() const {
  std::lock_guard lock(mutex_);
  if (!machine_.is_live()) return std::nullopt;
  return machine_.generation();
}

void StreamClient::step_locked(StreamInput input) {
  const double jitter = jitter_factor(*random_);
  apply_effects_locked(machine_.step(std::move(input), jitter));
}

std::optional<runtime::AbortHandle> StreamClient::spawn_locked(Async<void> work) {
  return tasks_.spawn(runtime_, std::move(work));
}

void StreamClient::deliver_locked(std::variant<StreamOpened, AccountAnswer, StreamEventItem> value,
                                  std::size_t size) {
  // A closed owner channel drops the item, and its shares go back with it.
  StreamItem item{std::move(value), budget_->take(size + StreamBudget::kStandardShare)};
  (void)owner_.send(std::move(item));
}

void StreamClient::apply_effects_locked(std::vector<StreamEffect> effects) {
  auto abort = [](std::optional<runtime::AbortHandle>& task) {
    if (task) task->abort();
    task.reset();
  };
  for (auto& effect : effects) {
    if (auto* connect = std::get_if<stream_effect::Connect>(&effect)) {
      abort(connection_task_);
      connection_task_ = spawn_locked(connection_task(shared_from_this(), connect->generation));
    } else if (std::holds_alternative<stream_effect::Disconnect>(effect)) {
      abort(connection_task_);
      abort(authorization_task_);
    } else if (auto* authorize = std::get_if<stream_effect::Authorize>(&effect)) {
      abort(authorization_task_);
      authorization_task_ = spawn_locked(
          authorization_task(shared_from_this(), authorize->stream_id, authorize->generation));
    } else if (auto* arm = std::get_if<stream_effect::ArmTimer>(&effect)) {
      const std::uint64_t token = ++timer_counter_;
      Timer& timer = timers_[arm->timer];
      abort(timer.task);
      timer.token = token;
      timer.task = spawn_locked(timer_task(shared_from_this(), arm->delay, arm->timer, token));
    } else if (auto* cancel = std::get_if<stream_effect::CancelTimer>(&effect)) {
      if (auto found = timers_.find(cancel->timer); found != timers_.end()) {
        abort(found->second.task);
        timers_.erase(found);
      }
    } else if (std::holds_alternative<stream_effect::Opened>(effect)) {
      deliver_locked(StreamOpened{machine_.generation()}, 0);
    } else if (auto* answer = std::get_if<stream_effect::Answer>(&effect)) {
      deliver_locked(std::move(answer->answer), kAccountAnswerShares);
    } else if (auto* event = std::get_if<stream_effect::Event>(&effect)) {
      const std::size_t size = event->name.size() + event->data.size();
      deliver_locked(StreamEventItem{std::move(event->name), std::move(event->data)}, size);
    }
  }
}

Async<void> StreamClient::connection_task(std::shared_ptr<StreamClient> client,
                                          std::uint64_t generation) {
  HttpRequest request;
  request.method = HttpMethod::get;
  request.url = client->origin_->api_origin() + "/api/events";
  request.headers.set_text("Accept", "text/event-stream");
  request.admission_class = admission_class::kBackend;
  auto authorizer = client->authorizer_;
  auto answer = co_await authorizer->send_streaming(std::move(request));
  if (!answer) {
    client->submit(stream_input::ConnectFailed{generation});
    co_return;
  }
  const std::uint16_t status = answer->head.status;
  const std::string* retry_after = answer->head.header("retry-after");
  const double requested_wait = retry_after_seconds(
      retry_after ? std::optional<std::string_view>(*retry_after) : std::nullopt);
  std::unique_ptr<AnswerBody> body = std::move(answer->body);
  client->submit(stream_input::ConnectAnswered{generation, status, requested_wait});
  if (status != 200 || !body) co_return;

  auto held = client->budget_->watch();
  for (;;) {
    ChunkRead chunk = co_await body->next_chunk();
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk)) {
      // Handed on in pieces of at most 64 KiB, each only once the owner holds
      // fewer shares than the limit, so the stream is held back instead of
      // growing memory when the owner falls behind.
      for (std::size_t at = 0; at < bytes->size(); at += kStreamPieceBytes) {
        while (client->budget_->held() >= client->size_limit_) {
          const bool budget_alive = co_await held.changed();
          TAVRIN_CHECK(budget_alive && "the budget holds its sender while it is borrowed");
        }
        const std::size_t end = std::min(bytes->size(), at + kStreamPieceBytes);
        client->submit(stream_input::Received{
            generation, std::vector<std::uint8_t>(bytes->begin() + static_cast<std::ptrdiff_t>(at),
                                                  bytes->begin() + static_cast<std::ptrdiff_t>(end))});
      }
      continue;
    }
    // The end of the body, a failure or an overflow all end this stream.
    client->submit(stream_input::Ended{generation});
    co_return;
  }
}

Async<void> StreamClient::authorization_task(std::shared_ptr<StreamClient> client,
                                             std::string stream_id, std::uint64_t generation) {
  HttpRequest request;
  request.method = HttpMethod::post;
  request.url = client->origin_->api_origin() + "/api/events/authorization";
  request.replayable = false;
  request.admission_class = admission_class::kBackend;
  json::JsonObject body;
  body.insert("stream_id", json::JsonValue::from_str(stream_id));
  request.with_json_body(json::JsonValue::from_object(std::move(body)));
  const BodyBound bound{"account_answer", kAuthorizationBodyLimit, BoundKind::bounded_named};
  auto authorizer = client->authorizer_;
  auto answer = co_await authorizer->send(std::move(request), bound);
  if (const auto expires_in = authorization_expiry(answer)) {
    client->submit(stream_input::StreamAuthorized{std::move(stream_id), generation, *expires_in});
  } else {
    client->submit(stream_input::AuthorizationFailed{std::move(stream_id), generation});
  }
}

Async<void> StreamClient::timer_task(std::shared_ptr<StreamClient> client, double delay,
                                     StreamTimer kind, std::uint64_t token) {
  const auto duration = stream_timer_delay(delay);
  if (!duration) {
    // A timer that never fires: it waits until it is aborted.
    co_await runtime::pending();
    co_return;
  }
  co_await runtime::sleep_for(*duration);
  std::lock_guard lock(client->mutex_);
  auto found = client->timers_.find(kind);
  // A timer replaced or cancelled meanwhile fires without effect.
  if (found == client->timers_.end() || found->second.token != token) co_return;
  client->timers_.erase(found);
  client->step_locked(stream_input::TimerFired{kind});
}

}  // namespace tavrin::client_protocol
