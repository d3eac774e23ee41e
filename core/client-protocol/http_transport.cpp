#include "core/client-protocol/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/base/ascii.h"
#include "core/base/panic.h"
#include "core/client-protocol/internal/curl_driver.h"
#include "core/client-protocol/internal/io_loop.h"
#include "core/client-protocol/internal/proxy_ask.h"
#include "core/client-protocol/proxy_routes.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {
namespace {

using internal::AttemptError;
using internal::AttemptFailure;
using internal::CurlDriver;
using runtime::Clock;

constexpr std::chrono::nanoseconds kBoundedStall = kBoundedSendStall;
constexpr const char* kLoopThreadName = "network-io";

struct CurlUrl {
  CURLU* handle = curl_url();
  ~CurlUrl() { curl_url_cleanup(handle); }
  std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  }
};


}  // namespace

std::optional<std::string> origin_key_of(std::string_view url) {
  CurlUrl parsed;
  if (curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = parsed.part(CURLUPART_SCHEME);
  auto host = parsed.part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  std::string key = ascii::lowered(*scheme) + "://" + ascii::lowered(*host);
  // Without CURLU_DEFAULT_PORT only a port written in the URL comes back.
  if (auto port = parsed.part(CURLUPART_PORT)) {
    const bool is_default = (*scheme == "https" && *port == "443") ||
                            (*scheme == "http" && *port == "80");
    if (!is_default) key += ":" + *port;
  }
  return key;
}

namespace {

// The stall watch: holds once the progress mark has not moved for a whole
// interval of the runtime's clock. A fixed mark makes it a plain deadline.
class StallStop final : public runtime::StopCondition {
 public:
  StallStop(internal::ProgressMark mark, std::shared_ptr<Clock> clock,
            std::chrono::nanoseconds interval)
      : mark_(std::move(mark)), clock_(std::move(clock)), interval_(interval) {}

  bool is_stopped() override { return clock_->now() >= deadline(mark_->load()); }

  Async<void> wait_stopped() override {
    for (;;) {
      const std::int64_t seen = mark_->load();
      co_await clock_->sleep_until(deadline(seen));
      if (mark_->load() == seen) co_return;
    }
  }

 private:
  Clock::time_point deadline(std::int64_t mark) const {
    const auto at = Clock::time_point(Clock::duration(mark));
    if (interval_ >= Clock::time_point::max() - at) return Clock::time_point::max();
    return at + interval_;
  }

  internal::ProgressMark mark_;
  std::shared_ptr<Clock> clock_;
  std::chrono::nanoseconds interval_;
};

// Removes its transfer from the driver when dropped, unless released.
class TransferGuard {
 public:
  TransferGuard(std::shared_ptr<CurlDriver> driver, std::uint64_t id)
      : driver_(std::move(driver)), id_(id) {}
  TransferGuard(TransferGuard&& other) noexcept
      : driver_(std::move(other.driver_)), id_(other.id_) {}
  TransferGuard& operator=(TransferGuard&&) = delete;
  ~TransferGuard() {
    if (driver_) driver_->cancel(id_);
  }
  [[nodiscard]] const std::shared_ptr<CurlDriver>& driver() const { return driver_; }
  [[nodiscard]] std::uint64_t id() const { return id_; }

 private:
  std::shared_ptr<CurlDriver> driver_;
  std::uint64_t id_;
};

// An attempt that got its answer head: the head and the body still to read.
struct Opened {
  AnswerHead head;
  TransferGuard guard;
  runtime::UnboundedReceiver<internal::BodyEvent> body;
  std::shared_ptr<std::atomic<std::size_t>> queued;
};

using OpenResult = Expected<Opened, TransportError>;

// Reads the body of an opened attempt, one piece per call, each wait limited
// by the interval on the runtime's clock.
class BodyReader {
 public:
  BodyReader(Opened opened, std::chrono::nanoseconds interval, std::shared_ptr<Clock> clock)
      : opened_(std::move(opened)), interval_(interval), clock_(std::move(clock)) {}

  Async<internal::BodyEvent> next() {
    if (done_) co_return internal::BodyFinished{};
    std::optional<internal::BodyEvent> taken;
    // What already waits in the queue is taken without a stall watch: small
    // answers usually come whole with their head.
    auto queued = opened_.body.try_recv();
    if (queued) {
      taken = std::move(*queued);
    } else if (queued.error() == runtime::TryRecvError::empty) {
      auto mark = std::make_shared<std::atomic<std::int64_t>>(internal::mark_of(clock_->now()));
      auto stop = std::make_shared<StallStop>(std::move(mark), clock_, interval_);
      auto recv = opened_.body.recv();
      std::optional<std::optional<internal::BodyEvent>> raced =
          co_await runtime::race_stop(std::move(stop), std::move(recv));
      if (!raced) {
        done_ = true;
        co_return TransportError{TransportErrorKind::timed_out};
      }
      taken = std::move(*raced);
    }
    if (!taken) {
      // The driver dropped the transfer without an end (it went away).
      done_ = true;
      co_return TransportError{TransportErrorKind::connection};
    }
    internal::BodyEvent event = std::move(*taken);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&event)) {
      const std::size_t before = opened_.queued->fetch_sub(bytes->size());
      if (before > CurlDriver::kPauseAbove && before - bytes->size() <= CurlDriver::kPauseAbove) {
        opened_.guard.driver()->resume(opened_.guard.id());
      }
    } else {
      done_ = true;
    }
    co_return event;
  }

 private:
  Opened opened_;
  std::chrono::nanoseconds interval_;
  std::shared_ptr<Clock> clock_;
  bool done_ = false;
};

using OverBoundReport = std::function<void(std::string_view label, const BodyBound& bound)>;

// The body of a streamed answer under its budget.
class NetworkBody final : public AnswerBody {
 public:
  NetworkBody(BodyReader reader, StreamingBound bound, OverBoundReport report)
      : reader_(std::move(reader)), budget_(bound.bound, bound.open_budget), bound_(bound.bound),
        report_(std::move(report)) {}

  Async<ChunkRead> next_chunk() override {
    if (budget_.exceeded()) co_return OverBound{};
    internal::BodyEvent event = co_await reader_.next();
    if (std::holds_alternative<internal::BodyFinished>(event)) co_return BodyEnd{};
    if (auto* failure = std::get_if<TransportError>(&event)) co_return *failure;
    auto chunk = std::get<std::vector<std::uint8_t>>(std::move(event));
    const BudgetVerdict verdict = budget_.take(chunk.size());
    if (verdict.report && report_) {
      BodyBound reported = bound_;
      if (!verdict.report_names_limit) reported.kind = BoundKind::bounded_unnamed;
      report_(bound_.label, reported);
    }
    if (verdict.outcome == BudgetVerdict::Outcome::over_bound) co_return OverBound{};
    chunk.resize(verdict.pass_bytes);
    co_return chunk;
  }

 private:
  BodyReader reader_;
  BodyBudget budget_;
  BodyBound bound_;
  OverBoundReport report_;
};

// A request converted for the wire.
struct Converted {
  HttpRequest request;
  std::vector<Header> wire;
  std::string origin;
  std::string host;
};

Expected<Converted, TransportError> convert(HttpRequest request) {
  auto wire = wire_headers(request.headers);
  auto origin = origin_key_of(request.url);
  CurlUrl parsed;
  if (!wire || !origin ||
      curl_url_set(parsed.handle, CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    return tl::unexpected(TransportError{TransportErrorKind::invalid_request});
  }
  Converted out;
  out.host = parsed.part(CURLUPART_HOST).value_or("");
  // An IPv6 host comes in brackets; the certificate check wants the address.
  if (out.host.size() > 2 && out.host.front() == '[') out.host = out.host.substr(1, out.host.size() - 2);
  out.wire = std::move(*wire);
  out.origin = std::move(*origin);
  out.request = std::move(request);
  return out;
}

}  // namespace

class Network::Impl : public std::enable_shared_from_this<Network::Impl> {
 public:
  Impl(NetworkSettings settings, std::shared_ptr<internal::IoLoop> loop)
      : settings_(std::move(settings)), loop_(std::move(loop)) {}

  // The client of the environment in force, built again when the active
  // environment's record changed or after a reset. Any thread.
  Expected<std::shared_ptr<CurlDriver>> client() {
    SharedEnvironmentRecord record;
    if (settings_.environment) record = settings_.environment->current();
    std::lock_guard lock(mutex_);
    if (driver_ && record == filled_for_) return driver_;
    internal::DriverSettings driver_settings{settings_.trust, settings_.connect_timeout,
                                             settings_.idle_connection_age, settings_.resolve};
    TAVRIN_TRY_ASSIGN(driver_, CurlDriver::create(loop_, std::move(driver_settings)));
    filled_for_ = std::move(record);
    return driver_;
  }

  // The current route of the origin, asking the proxy port on a miss; nothing
  // when `bound` held before the port answered.
  Async<std::optional<SharedRoute>> route_for(std::string url, std::string origin,
                                              std::shared_ptr<runtime::StopCondition> bound) {
    if (auto found = routes_.find(origin)) co_return found;
    std::vector<ProxyEntry> entries;
    if (settings_.proxies) {
      auto answered = co_await internal::ask_proxy_port(settings_.proxies, std::move(url), std::move(bound));
      if (!answered) co_return std::nullopt;
      entries = std::move(*answered);
    }
    co_return routes_.store(origin, entries);
  }

  // One attempt up to the answer head.
  Async<Expected<Opened, AttemptError>> attempt(Converted converted,
                                                std::chrono::nanoseconds stall,
                                                std::optional<std::chrono::milliseconds> limit) {
    auto clock = runtime::RuntimeHandle::current().clock();
    // Asking for the route is part of the attempt: it gets the attempt's own
    // bound, the stall interval (no progress can be made before an answer)
    // or the total limit when that is shorter.
    auto ask_bound = stall;
    if (limit && *limit < ask_bound) ask_bound = *limit;
    auto asked_at = std::make_shared<std::atomic<std::int64_t>>(internal::mark_of(clock->now()));
    auto routed = co_await route_for(converted.request.url, converted.origin,
                                     std::make_shared<StallStop>(std::move(asked_at), clock, ask_bound));
    if (!routed) co_return tl::unexpected(AttemptError{AttemptFailure::timed_out, false});
    SharedRoute route = std::move(*routed);
    if (route->kind == ProxyRoute::Kind::unusable) {
      routes_.fail_over(converted.origin, route);
      co_return tl::unexpected(AttemptError{AttemptFailure::connection, false});
    }
    auto driver = client();
    if (!driver) co_return tl::unexpected(AttemptError{AttemptFailure::connection, false});
    internal::TransferPlan plan;
    plan.request = converted.request;
    plan.wire = converted.wire;
    plan.host = converted.host;
    plan.origin = converted.origin;
    plan.proxy_url = route->proxy_url;
    plan.total_limit = limit;
    plan.clock = clock;
    // Only a pooled HTTP/1.1 connection can make libcurl send a request twice.
    plan.fresh_connection =
        !converted.request.replayable && (*driver)->origin_answers_http1(converted.origin);
    internal::TransferLink link = (*driver)->start(std::move(plan));
    TransferGuard guard(*driver, link.id);
    auto stop = std::make_shared<StallStop>(link.progress, clock, stall);
    auto recv = link.head.recv();
    std::optional<std::optional<internal::HeadOutcome>> raced =
        co_await runtime::race_stop(std::move(stop), std::move(recv));
    if (!raced) co_return tl::unexpected(AttemptError{AttemptFailure::timed_out, false});
    if (!*raced) co_return tl::unexpected(AttemptError{AttemptFailure::connection, false});
    internal::HeadOutcome outcome = std::move(**raced);
    if (!outcome) {
      if (outcome.error().connect_failure) routes_.fail_over(converted.origin, route);
      co_return tl::unexpected(outcome.error());
    }
    co_return Opened{std::move(*outcome), std::move(guard), std::move(link.body), link.queued};
  }

  // Converts the request, runs one attempt and, for a replayable request
  // whose attempt failed while sending, one more.
  Async<OpenResult> open(HttpRequest request, std::chrono::nanoseconds stall) {
    auto converted = convert(std::move(request));
    if (!converted) co_return tl::unexpected(converted.error());
    auto clock = runtime::RuntimeHandle::current().clock();
    const auto start = clock->now();
    std::optional<std::chrono::nanoseconds> total;
    if (converted->request.timeout_seconds) {
      total = duration_from_seconds(*converted->request.timeout_seconds);
    }
    for (int round = 0;; ++round) {
      std::optional<std::chrono::milliseconds> limit;
      if (total) {
        const auto left = remaining_limit(*total, clock->now() - start);
        const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left);
        // None left fails at once: libcurl would read zero as no limit.
        if (left_ms.count() <= 0) co_return tl::unexpected(TransportError{TransportErrorKind::timed_out});
        if (*total != std::chrono::nanoseconds::max() &&
            left_ms.count() < std::numeric_limits<long>::max()) {
          limit = left_ms;
        }
      }
      Converted copy = *converted;
      auto opened = co_await attempt(std::move(copy), stall, limit);
      if (opened) co_return std::move(*opened);
      const AttemptFailure failure = opened.error().failure;
      if (failure == AttemptFailure::request_failed && converted->request.replayable && round == 0) {
        continue;
      }
      // A refused server certificate reaches callers as the same failure as a
      // host that admission refused: either way the host is not to be used.
      co_return tl::unexpected(TransportError{failure == AttemptFailure::timed_out
                                            ? TransportErrorKind::timed_out
                                        : failure == AttemptFailure::certificate_rejected
                                            ? TransportErrorKind::host_rejected
                                            : TransportErrorKind::connection});
    }
  }

  Async<SendResult> send(HttpRequest request, BodyBound bound) {
    auto opened = co_await open(std::move(request), kBoundedStall);
    if (!opened) co_return tl::unexpected(opened.error());
    AnswerHead head = std::move(opened->head);
    BodyReader reader(std::move(*opened), kBoundedStall, runtime::RuntimeHandle::current().clock());
    BodyAccumulator accumulator(bound);
    for (;;) {
      internal::BodyEvent event = co_await reader.next();
      if (std::holds_alternative<internal::BodyFinished>(event)) {
        co_return HttpAnswer{std::move(head), accumulator.take()};
      }
      if (auto* failure = std::get_if<TransportError>(&event)) co_return tl::unexpected(*failure);
      const auto& chunk = std::get<std::vector<std::uint8_t>>(event);
      if (!accumulator.add(chunk)) {
        // The rest of the body is not read: the reader's guard removes the
        // transfer.
        if (settings_.over_bound_report) settings_.over_bound_report(bound.label, bound);
        co_return HttpAnswer{std::move(head), std::nullopt};
      }
    }
  }

  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) {
    const auto stall = duration_from_seconds(stall_seconds);
    auto opened = co_await open(std::move(request), stall);
    if (!opened) co_return tl::unexpected(opened.error());
    AnswerHead head = std::move(opened->head);
    BodyReader reader(std::move(*opened), stall, runtime::RuntimeHandle::current().clock());
    std::unique_ptr<AnswerBody> body =
        std::make_unique<NetworkBody>(std::move(reader), bound, settings_.over_bound_report);
    co_return StreamingAnswer{std::move(head), std::move(body)};
  }

  void reset() {
    routes_.clear();
    std::lock_guard lock(mutex_);
    // Transfers in progress keep the old client until they end.
    driver_.reset();
  }

  std::size_t active_transfers() const {
    std::lock_guard lock(mutex_);
    return driver_ ? driver_->active_transfers() : 0;
  }

 private:
  NetworkSettings settings_;
  std::shared_ptr<internal::IoLoop> loop_;
  RouteCache routes_;
  mutable std::mutex mutex_;
  std::shared_ptr<CurlDriver> driver_;   // guarded by mutex_
  SharedEnvironmentRecord filled_for_;   // guarded by mutex_
};

Expected<std::shared_ptr<Network>> Network::create(NetworkSettings settings) {
  TAVRIN_TRY_ASSIGN(auto loop, internal::IoLoop::start(kLoopThreadName));
  auto impl = std::make_shared<Impl>(std::move(settings), std::move(loop));
  // The client of the environment in force is built at once, so that a
  // client that cannot be built fails here.
  TAVRIN_TRY(impl->client());
  return std::shared_ptr<Network>(new Network(std::move(impl)));
}

Network::Network(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Network::~Network() = default;

Async<SendResult> Network::send(HttpRequest request, BodyBound bound) {
  auto impl = impl_;
  co_return co_await impl->send(std::move(request), bound);
}

Async<StreamingResult> Network::send_streaming(HttpRequest request, double stall_seconds,
                                               StreamingBound bound) {
  auto impl = impl_;
  co_return co_await impl->send_streaming(std::move(request), stall_seconds, bound);
}

void Network::reset() { impl_->reset(); }

std::size_t Network::active_transfers() const { return impl_->active_transfers(); }

}  // namespace tavrin::client_protocol
