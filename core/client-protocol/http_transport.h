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
// Any thread may send. Completions run on the transport's own thread
// ("tavrin-network"), which drives libcurl's multi interface.
// TODO: drive the multi handle from the runtime kit's event loop through
// curl's socket and timer callbacks once the kit has landed, and offer the
// sends as awaitable operations of the kit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/server_trust.h"

namespace tavrin::client_protocol {

// One way to reach an origin: direct (empty `proxy_url`), or through
// "http://host:port" or "socks5h://host:port" (the SOCKS proxy resolves host
// names itself). `unusable` marks an entry whose proxy address could not be
// made into a URL: requests through it fail with "connection".
struct TransportRoute {
  std::string proxy_url;
  bool unusable = false;
};

// Where the transport asks for the current route of an origin and reports a
// connect failure through it. Fail-over compares routes by identity, so two
// requests that fail through the same route rotate once.
class RouteSource {
 public:
  virtual ~RouteSource() = default;
  [[nodiscard]] virtual std::shared_ptr<const TransportRoute> current_route(
      const std::string& origin_key) = 0;
  virtual void fail_over(const std::string& origin_key,
                         const std::shared_ptr<const TransportRoute>& failed) = 0;
  virtual void clear() = 0;
};

// The same ordered routes for every origin, rotated per origin.
class ListedRoutes final : public RouteSource {
 public:
  explicit ListedRoutes(std::vector<TransportRoute> routes);
  std::shared_ptr<const TransportRoute> current_route(const std::string& origin_key) override;
  void fail_over(const std::string& origin_key,
                 const std::shared_ptr<const TransportRoute>& failed) override;
  void clear() override;

 private:
  std::vector<TransportRoute> routes_;
  std::mutex mutex_;
  // Per origin: the current route first, then the queue of alternatives.
  std::vector<std::pair<std::string, std::vector<std::shared_ptr<const TransportRoute>>>> lists_;
};

struct NetworkSettings {
  std::shared_ptr<ServerTrust> trust;
  std::shared_ptr<RouteSource> routes;  // null: always direct
  // "response_over_bound" of the network-trust telemetry.
  std::function<void(std::string_view label, const BodyBound& bound)> over_bound_report;
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::seconds idle_connection_age{90};
  // Extra "host:port:address" name pins (libcurl's resolve list); tests map
  // their host names to loopback addresses with it.
  std::vector<std::string> resolve;
};

using SendResult = Expected<HttpAnswer, TransportError>;
using SendDone = std::function<void(SendResult)>;

class Network {
 public:
  [[nodiscard]] static Expected<std::unique_ptr<Network>> create(NetworkSettings settings);
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  // One bounded exchange with a stall interval of 60 s; `done` runs exactly
  // once, on the transport's thread (or "cancelled"-free: the destructor
  // answers every pending send with "connection").
  void send(HttpRequest request, BodyBound bound, SendDone done);
  // The same with the caller's stall interval, in seconds (negative, NaN or
  // huge: no practical limit).
  void send_with_stall(HttpRequest request, BodyBound bound, double stall_seconds, SendDone done);
  // Forgets the cached proxy routes, so the next send resolves them again.
  void reset();

  class Impl;

 private:
  explicit Network(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A stall or timeout value in seconds as a duration: negative, NaN or too
// large gives the largest duration; below half a nanosecond gives zero.
[[nodiscard]] std::chrono::nanoseconds seconds_to_duration(double seconds);

// The origin key of a URL: scheme, host and a port that is not the scheme's
// default ("https://api.example:8443"); nothing when the URL does not parse.
[[nodiscard]] std::optional<std::string> origin_key_of(std::string_view url);

}  // namespace tavrin::client_protocol
