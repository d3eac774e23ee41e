#pragma once

// `Network`, the core's HTTP transport over libcurl: HTTP/1.1 and HTTP/2 (ALPN
// "h2" and "http/1.1"), every TLS connection checked by `ServerTrust`, the
// proxy route of the request's origin (rotated after a connect failure),
// a stall watch, one replay of a replayable request after a failure while
// sending, and answer bodies bounded as they arrive.
//
// Settings of every transfer: connect timeout 60 s; idle pooled connections
// closed after 90 s; TCP keep-alive (idle 20 s, interval 20 s) with the stall
// limits in place of HTTP/2 keep-alive pings, which libcurl 7.88 lacks;
// redirects never followed; TLS sessions never resumed, so every connection is
// checked; no proxy at all on a direct route, not even one from the
// environment.
//
// Failures: "invalid_request" before any network activity; "timed_out" for a
// stall, a passed total limit (a remaining limit of zero fails at once) or a
// body chunk that did not come within the interval; "connection" for the rest,
// a refused certificate included. An oversized body is not a failure: the
// answer comes back without a body, after one over-bound report.
//
// Every operation is an `Async` awaited by a task of any runtime. libcurl's
// multi interface runs on an I/O thread of the transport's own ("network-io"),
// driven through curl's socket and timer callbacks, so the transport serves
// tasks of several runtimes at once and outlives or predeceases any of them.
// An aborted task removes its transfer. The stall limits (and the wait for the
// proxy port's answer, bounded like the attempt it belongs to) run on the
// clock of the calling task's runtime.
//
// A request that is not replayable is never sent twice: libcurl re-sends by
// itself a request whose reused HTTP/1.1 connection died before any answer
// byte, so such a request opens a fresh connection when its origin last
// answered over HTTP/1.1. Over HTTP/2 libcurl retries only streams the server
// refused unprocessed. Not covered: two requests racing on the first contact
// with an origin, where the second may reuse the first one's connection.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/active_environment.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/proxy_port.h"
#include "core/client-protocol/server_trust.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

using runtime::Async;

// One step of a body source (see answer_body_bounds.h for `ChunkRead`).
// Owner: the task that reads it; its steps are strictly sequential. Dropping
// it drops the HTTP client's body and any timer.
class AnswerBody {
 public:
  virtual ~AnswerBody() = default;
  [[nodiscard]] virtual Async<ChunkRead> next_chunk() = 0;
};

struct StreamingAnswer {
  AnswerHead head;
  std::unique_ptr<AnswerBody> body;
};

// The bound of a streamed body and the budget still open (normally the
// bound's limit).
struct StreamingBound {
  std::uint64_t open_budget = 0;
  BodyBound bound;
};

using SendResult = Expected<HttpAnswer, TransportError>;
using StreamingResult = Expected<StreamingAnswer, TransportError>;

// The operations every layer of the HTTP stack offers. Call them from a task
// of the core's runtime.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // One exchange, the body read whole under `bound`.
  [[nodiscard]] virtual Async<SendResult> send(HttpRequest request, BodyBound bound) = 0;
  // One exchange with the caller's stall interval, in seconds (negative, NaN
  // or huge: no practical limit); the body is handed over unread.
  [[nodiscard]] virtual Async<StreamingResult> send_streaming(HttpRequest request,
                                                              double stall_seconds,
                                                              StreamingBound bound) = 0;
  // Forgets cached proxy routes and clients.
  virtual void reset() = 0;
};

struct NetworkSettings {
  std::shared_ptr<ServerTrust> trust;
  // The OS proxy port; null: always direct.
  std::shared_ptr<ProxyPort> proxies;
  // The active environment: clients are built again when its record changes.
  // Null: one environment for good.
  std::shared_ptr<ActiveEnvironment> environment;
  // "response_over_bound" of the network-trust telemetry.
  std::function<void(std::string_view label, const BodyBound& bound)> over_bound_report;
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::seconds idle_connection_age{90};
  // Extra "host:port:address" name pins (libcurl's resolve list); tests map
  // their host names to loopback addresses with it.
  std::vector<std::string> resolve;
};

class Network final : public HttpTransport {
 public:
  [[nodiscard]] static Expected<std::shared_ptr<Network>> create(NetworkSettings settings);
  ~Network() override;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // The stall interval of `send` is 60 s.
  Async<SendResult> send(HttpRequest request, BodyBound bound) override;
  Async<StreamingResult> send_streaming(HttpRequest request, double stall_seconds,
                                        StreamingBound bound) override;
  void reset() override;

  // Transfers in progress on the current client; for tests.
  [[nodiscard]] std::size_t active_transfers() const;

  class Impl;

 private:
  explicit Network(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// The origin key of a URL: scheme, host and a port that is not the scheme's
// default ("https://api.example:8443"); nothing when the URL does not parse.
[[nodiscard]] std::optional<std::string> origin_key_of(std::string_view url);

}  // namespace tavrin::client_protocol
