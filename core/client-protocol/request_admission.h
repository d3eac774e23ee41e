#pragma once

// The outer layers of the backend HTTP stack, each an `HttpTransport`:
//
// `Admission` admits every request and every WebSocket open against the active
// environment and ties it to the environment record in force at admission. By
// the request's admission class: an ordinary backend URL must be admitted by
// the record (`ActiveEnvironment::admit`); a URL from a server answer's field
// likewise, except that a livekit_url on a pinned host is refused and every
// refusal of a field is reported (`ActiveEnvironment::admit_server_url`); the
// endpoints document fetch must use the build's endpoints URL byte for byte,
// with no host check. Anything else is refused.
//
// A refused request fails with "host_rejected" before any network activity (a
// refused WebSocket open with the same failure a refused server certificate
// gives, `WebSocketError::Kind::host_rejected`). A change of the active
// environment while the request, the reading of a streamed body, or a
// WebSocket open, send or receive is pending abandons it with
// "environment_document_changed" (the inner operation is cancelled). A change
// that lands in the same instant as the answer wins: the record is compared,
// by identity, after the inner success. Closing a channel is never guarded.
//
// `Counting` keeps the count of backend requests in flight (`Outgoing`): one
// `begin` before each request is handed inward and exactly one `end` when it
// is over; a streamed answer is over only when its body is dropped. WebSocket
// channels are not counted.
//
// Any task may call them; neither holds a lock of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/websocket_channel.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

class Admission final : public HttpTransport, public WebSocketOpener {
 public:
  // `endpoints_url` is the build's backend-endpoints URL (its origin followed
  // by "/api/backend-endpoints"), the one URL the endpoints fetch may use.
  // `opener` opens the channels that `open` admits; null when this stack
  // opens none (then `open` must not be called).
  Admission(std::shared_ptr<HttpTransport> inner, std::shared_ptr<ActiveEnvironment> environment,
            std::string endpoints_url, std::shared_ptr<WebSocketOpener> opener = nullptr);

  Async<SendResult> send(HttpRequest request, BodyBound bound) override;
  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) override;
  void reset() override { inner_->reset(); }

  // Opens a channel admitted by the request's admission class, as requests
  // are; the channel's sends and receives are abandoned on a change.
  runtime::Async<WebSocketResult<WebSocketChannel>> open(WebSocketRequest request) override;

  // The watch a URL of an admission class is tied to, or nothing when it is
  // not admitted (a refused server field is reported).
  [[nodiscard]] std::optional<EnvironmentWatch> admit(std::string_view url,
                                                      std::uint8_t admission) const;

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<ActiveEnvironment> environment_;
  std::string endpoints_url_;
  std::shared_ptr<WebSocketOpener> opener_;
};

// The count of backend requests in flight. Any thread.
class Outgoing {
 public:
  Outgoing() : count_(0) {}
  // Raises the count by one (saturating) and wakes its watchers.
  void begin();
  // Lowers the count by one (not below zero) and wakes its watchers.
  void end();
  [[nodiscard]] std::uint64_t count() const { return *count_.borrow(); }
  [[nodiscard]] runtime::WatchReceiver<std::uint64_t> watch() const { return count_.subscribe(); }

 private:
  runtime::WatchSender<std::uint64_t> count_;
};

class Counting final : public HttpTransport {
 public:
  Counting(std::shared_ptr<HttpTransport> inner, std::shared_ptr<Outgoing> outgoing)
      : inner_(std::move(inner)), outgoing_(std::move(outgoing)) {}

  Async<SendResult> send(HttpRequest request, BodyBound bound) override;
  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) override;
  void reset() override { inner_->reset(); }

 private:
  std::shared_ptr<HttpTransport> inner_;
  std::shared_ptr<Outgoing> outgoing_;
};

}  // namespace tavrin::client_protocol
