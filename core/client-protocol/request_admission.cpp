#include "core/client-protocol/request_admission.h"

#include <utility>

#include "core/client-protocol/host_admission.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {
namespace {

TransportError error_of(TransportErrorKind kind) { return TransportError{kind}; }

// Holds once another record than the noted one is in force. A publisher that
// went away never publishes a change, so the wait then never ends.
class EnvironmentChanged final : public runtime::StopCondition {
 public:
  EnvironmentChanged(std::shared_ptr<ActiveEnvironment> environment, SharedEnvironmentRecord noted)
      : environment_(std::move(environment)), noted_(std::move(noted)) {}

  bool is_stopped() override { return environment_->current() != noted_; }

  Async<void> wait_stopped() override {
    EnvironmentWatch watch = environment_->watch();
    watch.noted = noted_;
    co_await ActiveEnvironment::changed(std::move(watch));
  }

 private:
  std::shared_ptr<ActiveEnvironment> environment_;
  SharedEnvironmentRecord noted_;
};

// A streamed body whose every step is abandoned by a change of the
// environment it was admitted under.
class GuardedBody final : public AnswerBody {
 public:
  GuardedBody(std::unique_ptr<AnswerBody> inner, std::shared_ptr<EnvironmentChanged> guard)
      : inner_(std::move(inner)), guard_(std::move(guard)) {}

  Async<ChunkRead> next_chunk() override {
    auto step = inner_->next_chunk();
    std::optional<ChunkRead> read = co_await runtime::race_stop(guard_, std::move(step));
    if (!read) co_return error_of(TransportErrorKind::environment_document_changed);
    co_return std::move(*read);
  }

 private:
  std::unique_ptr<AnswerBody> inner_;
  std::shared_ptr<EnvironmentChanged> guard_;
};

// Ends one count when dropped.
class CountHold {
 public:
  explicit CountHold(std::shared_ptr<Outgoing> outgoing) : outgoing_(std::move(outgoing)) {
    outgoing_->begin();
  }
  CountHold(CountHold&& other) noexcept : outgoing_(std::move(other.outgoing_)) {}
  CountHold& operator=(CountHold&&) = delete;
  ~CountHold() {
    if (outgoing_) outgoing_->end();
  }

 private:
  std::shared_ptr<Outgoing> outgoing_;
};

class CountedBody final : public AnswerBody {
 public:
  CountedBody(std::unique_ptr<AnswerBody> inner, CountHold hold)
      : inner_(std::move(inner)), hold_(std::move(hold)) {}
  Async<ChunkRead> next_chunk() override { return inner_->next_chunk(); }

 private:
  // Members go in reverse order: the inner body is dropped before the count
  // ends.
  CountHold hold_;
  std::unique_ptr<AnswerBody> inner_;
};

}  // namespace

bool record_admits(const EnvironmentRecord& record, std::string_view url) {
  const auto origin = origin_key_of(url);
  const auto api = origin_key_of(record.api_origin);
  return origin && api && *origin == *api;
}

Admission::Admission(std::shared_ptr<HttpTransport> inner,
                     std::shared_ptr<ActiveEnvironment> environment, std::string endpoints_url)
    : inner_(std::move(inner)), environment_(std::move(environment)),
      endpoints_url_(std::move(endpoints_url)) {}

std::optional<SharedEnvironmentRecord> Admission::admit(const HttpRequest& request) const {
  SharedEnvironmentRecord record = environment_->current();
  if (request.admission_class == admission_class::kEndpointsDocument) {
    // Byte for byte: no trailing "/", no other case.
    if (request.url != endpoints_url_) return std::nullopt;
    return record;
  }
  const bool known_class = request.admission_class == admission_class::kBackend ||
                           server_field_from_byte(request.admission_class).has_value();
  if (!known_class || !record || !record_admits(*record, request.url)) return std::nullopt;
  return record;
}

Async<SendResult> Admission::send(HttpRequest request, BodyBound bound) {
  auto noted = admit(request);
  if (!noted) co_return tl::unexpected(error_of(TransportErrorKind::host_rejected));
  auto guard = std::make_shared<EnvironmentChanged>(environment_, std::move(*noted));
  auto work = inner_->send(std::move(request), bound);
  std::optional<SendResult> result = co_await runtime::race_stop(guard, std::move(work));
  if (!result) co_return tl::unexpected(error_of(TransportErrorKind::environment_document_changed));
  co_return std::move(*result);
}

Async<StreamingResult> Admission::send_streaming(HttpRequest request, double stall_seconds,
                                                 StreamingBound bound) {
  auto noted = admit(request);
  if (!noted) co_return tl::unexpected(error_of(TransportErrorKind::host_rejected));
  auto guard = std::make_shared<EnvironmentChanged>(environment_, std::move(*noted));
  auto work = inner_->send_streaming(std::move(request), stall_seconds, bound);
  std::optional<StreamingResult> result = co_await runtime::race_stop(guard, std::move(work));
  if (!result) co_return tl::unexpected(error_of(TransportErrorKind::environment_document_changed));
  if (!*result) co_return std::move(*result);
  StreamingAnswer answer = std::move(**result);
  answer.body = std::make_unique<GuardedBody>(std::move(answer.body), std::move(guard));
  co_return answer;
}

void Outgoing::begin() {
  count_.send_if_modified([](std::uint64_t& n) {
    if (n != UINT64_MAX) ++n;
    return true;
  });
}

void Outgoing::end() {
  count_.send_if_modified([](std::uint64_t& n) {
    if (n == 0) return false;
    --n;
    return true;
  });
}

Async<SendResult> Counting::send(HttpRequest request, BodyBound bound) {
  CountHold hold(outgoing_);
  auto work = inner_->send(std::move(request), bound);
  co_return co_await std::move(work);
}

Async<StreamingResult> Counting::send_streaming(HttpRequest request, double stall_seconds,
                                                StreamingBound bound) {
  CountHold hold(outgoing_);
  auto work = inner_->send_streaming(std::move(request), stall_seconds, bound);
  StreamingResult result = co_await std::move(work);
  if (!result) co_return result;
  StreamingAnswer answer = std::move(*result);
  answer.body = std::make_unique<CountedBody>(std::move(answer.body), std::move(hold));
  co_return answer;
}

}  // namespace tavrin::client_protocol
