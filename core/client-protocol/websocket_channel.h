#pragma once

// WebSocket channels (RFC 6455) to the backend's servers, over the same proxy
// routes and the same server trust as every HTTP request. The opener makes the
// upgrade request itself and checks the server's 101 answer strictly; an open
// channel sends and receives whole messages and closes with a bounded wait.
//
// The opener connects on its own: TCP, then the route's proxy handshake (HTTP
// CONNECT, or SOCKS5 handing the host name to the proxy), then TLS with
// `ServerTrust` attached to the connection's context (no ALPN, so the upgrade
// always runs over HTTP/1.1; TLS sessions are never resumed).
//
// Every step of the upgrade has a stall limit of 60 s on the runtime's clock.
// An open channel's connection has TCP keep-alive (idle 20 s, interval 20 s),
// and a receive that hears nothing from the peer for 20 s of the clock sends a
// ping; when 20 s more pass without any frame (its pong included), the peer
// is taken for dead and the receive fails with "timed_out". Closing waits at
// most 5 s for the closing handshake, also against a peer that never answers,
// and then drops the connection. Failures are `WebSocketError` values; nothing
// is retried here (reconnecting is the caller's policy).
//
// Owner: the task that holds a channel; one operation at a time. The opener
// may be used by any number of tasks at once. Every operation must be awaited
// from a task of the runtime kit: its I/O runs on that task's executor.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/proxy_port.h"
#include "core/client-protocol/server_trust.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

struct WebSocketRequest {
  std::string url;  // "ws://" or "wss://"
  HeaderList headers;
  // The largest message and the largest frame accepted when reading, in bytes
  // (0: no limit). A frame over its limit is refused as soon as its head
  // announces the length, before its payload is read: `message_too_long`.
  std::uint64_t max_message_size = 0;
  std::uint64_t max_frame_size = 0;
  std::uint8_t admission_class = admission_class::kBackend;
};

struct WebSocketMessage {
  enum class Kind : std::uint8_t { text, binary };

  Kind kind = Kind::text;
  std::string data;  // UTF-8 for a text message, any bytes for a binary one

  [[nodiscard]] static WebSocketMessage text(std::string data) {
    return {Kind::text, std::move(data)};
  }
  [[nodiscard]] static WebSocketMessage binary(std::string data) {
    return {Kind::binary, std::move(data)};
  }
  friend bool operator==(const WebSocketMessage&, const WebSocketMessage&) = default;
};

struct WebSocketError {
  enum class Kind : std::uint8_t {
    status,            // the upgrade answer's status was not 101
    handshake,         // a 101 answer failed the upgrade checks
    host_rejected,     // the server trust refused the server's certificate
    closed,            // the peer closed the channel
    message_too_long,  // a message or frame passed the size limits
    protocol,          // any other WebSocket protocol failure
    transport,         // connection, timed_out or invalid_request
  };

  Kind kind = Kind::transport;
  std::uint16_t status = 0;                 // `status`
  std::optional<std::uint16_t> close_code;  // `closed`
  std::string close_reason;                 // `closed`; the peer's text
  TransportErrorKind transport = TransportErrorKind::connection;  // `transport`

  [[nodiscard]] static WebSocketError of_status(std::uint16_t status);
  [[nodiscard]] static WebSocketError of_kind(Kind kind);
  [[nodiscard]] static WebSocketError of_transport(TransportErrorKind kind);
  [[nodiscard]] static WebSocketError of_close(std::optional<std::uint16_t> code,
                                               std::string reason);

  // "status", "handshake", "host_rejected", "closed", "message_too_long",
  // "protocol", or the transport kind's word.
  [[nodiscard]] std::string_view word() const;
  friend bool operator==(const WebSocketError&, const WebSocketError&) = default;
};

template <class T>
using WebSocketResult = Expected<T, WebSocketError>;

class WebSocketChannel {
 public:
  // The operations behind a channel. The opener's channels run over a
  // socket; outer layers (admission) wrap another channel in their own.
  class Impl {
   public:
    virtual ~Impl() = default;
    [[nodiscard]] virtual runtime::Async<WebSocketResult<void>> send(WebSocketMessage message) = 0;
    [[nodiscard]] virtual runtime::Async<WebSocketResult<WebSocketMessage>> receive() = 0;
    [[nodiscard]] virtual runtime::Async<void> close() = 0;
  };

  explicit WebSocketChannel(std::unique_ptr<Impl> impl);
  WebSocketChannel(WebSocketChannel&&) noexcept;
  WebSocketChannel& operator=(WebSocketChannel&&) noexcept;
  ~WebSocketChannel();

  // Sends one whole message and flushes it.
  [[nodiscard]] runtime::Async<WebSocketResult<void>> send(WebSocketMessage message);
  // The next text or binary message; pings are answered and pongs skipped on
  // the way. Once the peer closed the channel, every call gives that same
  // `closed` again.
  [[nodiscard]] runtime::Async<WebSocketResult<WebSocketMessage>> receive();
  // Sends a normal close (1000, empty reason), waits at most 5 s for the
  // closing handshake, then drops the connection whatever happened.
  [[nodiscard]] static runtime::Async<void> close(WebSocketChannel channel);

 private:
  std::unique_ptr<Impl> impl_;
};

class WebSocketOpener {
 public:
  virtual ~WebSocketOpener() = default;
  [[nodiscard]] virtual runtime::Async<WebSocketResult<WebSocketChannel>> open(
      WebSocketRequest request) = 0;
};

struct WebSocketSettings {
  std::shared_ptr<ServerTrust> trust;
  // The OS proxy port, asked once per origin; null: always direct.
  std::shared_ptr<ProxyPort> proxies;
  std::chrono::milliseconds connect_timeout{60'000};
  // Stall limit of each step of the upgrade, in seconds.
  double stall_seconds = 60.0;
  // Silence of the peer during a receive before a ping goes out, and again
  // before the peer is taken for dead, in seconds.
  double keep_alive_seconds = 20.0;
  // "host:port:address" name pins, as the HTTP transport takes them; tests
  // map their host names to loopback addresses with it.
  std::vector<std::string> resolve;
};

// The opener over the transport's proxy port and server trust. It keeps the
// proxy routes of each origin it opened channels to, and moves an origin to
// its next route after a connection through the current one failed.
// TODO: let `Network` offer `open` itself, sharing its settings record and its
// route cache, so that HTTP requests and channels fail over together.
class NetworkWebSocketOpener final : public WebSocketOpener {
 public:
  explicit NetworkWebSocketOpener(WebSocketSettings settings);
  [[nodiscard]] runtime::Async<WebSocketResult<WebSocketChannel>> open(
      WebSocketRequest request) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The checks of a 101 answer: "Upgrade" is "websocket" (ASCII case ignored),
// "Connection" holds the token "upgrade" among its comma-separated tokens,
// "Sec-WebSocket-Accept" is the accept value of `key`, and neither
// "Sec-WebSocket-Extensions" nor "Sec-WebSocket-Protocol" is present.
// `headers` are the answer's headers with lower-cased names.
[[nodiscard]] bool upgrade_answer_acceptable(const std::vector<Header>& headers,
                                             std::string_view key);

// The accept value of a key: Base64 of the SHA-1 of the key followed by the
// protocol's fixed GUID.
[[nodiscard]] std::string websocket_accept_value(std::string_view key);

}  // namespace tavrin::client_protocol
