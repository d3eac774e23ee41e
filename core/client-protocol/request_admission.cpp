#include "core/client-protocol/request_admission.h"

#include <utility>

#include "core/base/panic.h"
#include "core/client-protocol/host_admission.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {
namespace {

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
    if (!read) co_return TransportError{TransportErrorKind::environment_document_changed};
    co_return std::move(*read);
  }

 private:
  std::unique_ptr<AnswerBody> inner_;
  std::shared_ptr<EnvironmentChanged> guard_;
};

WebSocketError changed_channel_error() {
  return WebSocketError::of_transport(TransportErrorKind::environment_document_changed);
}

// A channel whose sends and receives are abandoned by a change of the
// environment it was opened under. Closing is not guarded: it is bounded on
// its own, and a channel of a former environment must still be let go.
class GuardedChannel final : public WebSocketChannel::Impl {
 public:
  GuardedChannel(WebSocketChannel inner, std::shared_ptr<EnvironmentChanged> guard)
      : inner_(std::move(inner)), guard_(std::move(guard)) {}

  Async<WebSocketResult<void>> send(WebSocketMessage message) override {
    auto step = inner_.send(std::move(message));
    std::optional<WebSocketResult<void>> sent = co_await runtime::race_stop(guard_, std::move(step));
    if (!sent) co_return tl::unexpected(changed_channel_error());
    co_return std::move(*sent);
  }

  Async<WebSocketResult<WebSocketMessage>> receive() override {
    auto step = inner_.receive();
    std::optional<WebSocketResult<WebSocketMessage>> read =
        co_await runtime::race_stop(guard_, std::move(step));
    if (!read) co_return tl::unexpected(changed_channel_error());
    co_return std::move(*read);
  }

  Async<void> close() override {
    WebSocketChannel inner = std::move(inner_);
    co_await WebSocketChannel::close(std::move(inner));
  }

 private:
  WebSocketChannel inner_;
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
      : hold_(std::move(hold)), inner_(std::move(inner)) {}
  Async<ChunkRead> next_chunk() override { return inner_->next_chunk(); }

 private:
  // Members go in reverse order: the inner body is dropped before the count
  // ends.
  CountHold hold_;
  std::unique_ptr<AnswerBody> inner_;
};

}  // namespace

Admission::Admission(std::shared_ptr<HttpTransport> inner,
                     std::shared_ptr<ActiveEnvironment> environment, std::string endpoints_url,
                     std::shared_ptr<WebSocketOpener> opener)
    : inner_(std::move(inner)), environment_(std::move(environment)),
      endpoints_url_(std::move(endpoints_url)), opener_(std::move(opener)) {}

std::optional<EnvironmentWatch> Admission::admit(std::string_view url,
                                                 std::uint8_t admission) const {
  if (admission == admission_class::kEndpointsDocument) {
    // Byte for byte: no trailing "/", no other case.
    if (url != endpoints_url_) return std::nullopt;
    return environment_->watch();
  }
  if (admission == admission_class::kBackend) return environment_->admit(url);
  if (const auto field = server_field_from_byte(admission)) {
    return environment_->admit_server_url(*field, url);
  }
  return std::nullopt;
}

Async<SendResult> Admission::send(HttpRequest request, BodyBound bound) {
  auto admitted = admit(request.url, request.admission_class);
  if (!admitted) co_return tl::unexpected(TransportError{TransportErrorKind::host_rejected});
  auto guard = std::make_shared<EnvironmentChanged>(environment_, std::move(admitted->noted));
  auto work = inner_->send(std::move(request), bound);
  std::optional<SendResult> result = co_await runtime::race_stop(guard, std::move(work));
  if (!result) co_return tl::unexpected(TransportError{TransportErrorKind::environment_document_changed});
  co_return std::move(*result);
}

Async<StreamingResult> Admission::send_streaming(HttpRequest request, double stall_seconds,
                                                 StreamingBound bound) {
  auto admitted = admit(request.url, request.admission_class);
  if (!admitted) co_return tl::unexpected(TransportError{TransportErrorKind::host_rejected});
  auto guard = std::make_shared<EnvironmentChanged>(environment_, std::move(admitted->noted));
  auto work = inner_->send_streaming(std::move(request), stall_seconds, bound);
  std::optional<StreamingResult> result = co_await runtime::race_stop(guard, std::move(work));
  if (!result) co_return tl::unexpected(TransportError{TransportErrorKind::environment_document_changed});
  if (!*result) co_return std::move(*result);
  StreamingAnswer answer = std::move(**result);
  answer.body = std::make_unique<GuardedBody>(std::move(answer.body), std::move(guard));
  co_return answer;
}

Async<WebSocketResult<WebSocketChannel>> Admission::open(WebSocketRequest request) {
  TAVRIN_CHECK(opener_ != nullptr);
  auto admitted = admit(request.url, request.admission_class);
  if (!admitted) {
    co_return tl::unexpected(WebSocketError::of_kind(WebSocketError::Kind::host_rejected));
  }
  auto guard = std::make_shared<EnvironmentChanged>(environment_, std::move(admitted->noted));
  auto work = opener_->open(std::move(request));
  std::optional<WebSocketResult<WebSocketChannel>> opened =
      co_await runtime::race_stop(guard, std::move(work));
  if (!opened) co_return tl::unexpected(changed_channel_error());
  if (!*opened) co_return tl::unexpected(std::move(opened->error()));
  co_return WebSocketChannel(std::make_unique<GuardedChannel>(std::move(**opened), std::move(guard)));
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
