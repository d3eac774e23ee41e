#include "core/client-protocol/websocket_channel.h"

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "core/base/diagnostic_log.h"
#include "core/base/panic.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/client-protocol/host_names.h"
#include "core/client-protocol/internal/proxy_ask.h"
#include "core/client-protocol/proxy_routes.h"
#include "core/runtime/clock.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/race.h"
#include "core/runtime/runtime.h"

namespace tavrin::client_protocol {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using runtime::Async;

namespace {

constexpr auto kUseTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kBufferBytes = 131'072;
constexpr auto kClosingWait = std::chrono::seconds(5);
// TCP keep-alive of every channel's connection, as for the HTTP transport's.
constexpr int kTcpKeepAliveSeconds = 20;
// The most payload one step of a receive takes; each step counts as hearing
// from the peer.
constexpr std::size_t kReadPiece = 65'536;
constexpr std::string_view kLogTarget = "websocket";

WebSocketError transport(TransportErrorKind kind) { return WebSocketError::of_transport(kind); }

bool ascii_iequal(std::string_view a, std::string_view b) { return header_names_equal(a, b); }

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const std::string* find_header(const std::vector<Header>& headers, std::string_view lower_name) {
  for (const auto& header : headers) {
    if (header.name == lower_name) return &header.value;
  }
  return nullptr;
}

// Where an upgrade goes: the URL with its scheme changed to http or https.
struct UpgradeTarget {
  bool tls = false;
  std::string host;  // IPv6 literals without brackets
  bool ipv6 = false;
  std::uint16_t port = 0;
  std::string origin_key;   // of the http/https URL
  std::string host_header;  // host, with the port when not the default
  std::string target;       // path and query
};

std::optional<UpgradeTarget> upgrade_target(std::string_view url) {
  auto origin = url_origin(url);
  if (!origin) return std::nullopt;
  UpgradeTarget out;
  if (origin->scheme == "ws") {
    origin->scheme = "http";
  } else if (origin->scheme == "wss") {
    origin->scheme = "https";
    out.tls = true;
  } else {
    return std::nullopt;
  }
  out.host = origin->host;
  out.ipv6 = origin->ipv6;
  out.port = origin->port;
  out.origin_key = origin->key();
  out.host_header = origin->ipv6 ? "[" + origin->host + "]" : origin->host;
  if (!origin->default_port) out.host_header += ":" + std::to_string(origin->port);
  // The target: what follows the authority, without any fragment.
  std::string_view rest = url.substr(url.find("://") + 3);
  const auto end_of_authority = rest.find_first_of("/?#");
  rest = end_of_authority == std::string_view::npos ? std::string_view() : rest.substr(end_of_authority);
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  out.target = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  return out;
}

// A deadline on the runtime's clock for one step of I/O on a socket. When it
// passes, the socket is closed: every operation pending on it ends at once,
// whether or not the operation honours cancellation itself.
class SocketDeadline final : public runtime::StopCondition {
 public:
  // `socket` (null: none) outlives the race this condition is used in.
  SocketDeadline(std::shared_ptr<runtime::Clock> clock, runtime::Clock::time_point deadline,
                 tcp::socket* socket)
      : clock_(std::move(clock)), deadline_(deadline), socket_(socket) {}

  bool is_stopped() override { return clock_->now() >= deadline_; }

  Async<void> wait_stopped() override {
    co_await clock_->sleep_until(deadline_);
    if (socket_ == nullptr) co_return;
    error_code ignored;
    socket_->close(ignored);
  }

 private:
  std::shared_ptr<runtime::Clock> clock_;
  runtime::Clock::time_point deadline_;
  tcp::socket* socket_;
};

// Runs `work` with a deadline `limit` from now; nothing when the deadline came
// first (the socket is closed then).
template <class T>
Async<std::optional<T>> within(runtime::Clock::duration limit, tcp::socket* socket,
                               Async<T> work) {
  auto clock = runtime::RuntimeHandle::current().clock();
  std::shared_ptr<runtime::StopCondition> stop =
      std::make_shared<SocketDeadline>(clock, clock->deadline_after(limit), socket);
  co_return co_await runtime::race_stop(stop, std::move(work));
}

// TCP keep-alive on a connected socket, so that the kernel finds a peer that
// vanished without a word even while nothing is sent.
void keep_alive(tcp::socket* socket) {
  error_code ignored;
  socket->set_option(asio::socket_base::keep_alive(true), ignored);
  const int seconds = kTcpKeepAliveSeconds;
  (void)::setsockopt(socket->native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &seconds, sizeof seconds);
  (void)::setsockopt(socket->native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &seconds, sizeof seconds);
}

// "host:port:address" pins.
std::optional<std::string> pinned_address(const std::vector<std::string>& resolve,
                                          std::string_view host, std::uint16_t port) {
  for (std::string_view entry : resolve) {
    const auto first = entry.find(':');
    if (first == std::string_view::npos) continue;
    const auto second = entry.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    if (entry.substr(0, first) != host) continue;
    if (entry.substr(first + 1, second - first - 1) != std::to_string(port)) continue;
    std::string_view address = entry.substr(second + 1);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
      address = address.substr(1, address.size() - 2);
    }
    return std::string(address);
  }
  return std::nullopt;
}

Async<std::vector<tcp::endpoint>> endpoints_of(std::string host, std::uint16_t port,
                                               std::vector<std::string> resolve) {
  std::vector<tcp::endpoint> out;
  if (auto pinned = pinned_address(resolve, host, port)) host = *pinned;
  error_code ec;
  const auto literal = asio::ip::make_address(host, ec);
  if (!ec) {
    out.emplace_back(literal, port);
    co_return out;
  }
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  const std::string service = std::to_string(port);
  auto [resolve_ec, results] = co_await resolver.async_resolve(host, service, kUseTuple);
  if (resolve_ec) co_return out;
  for (const auto& entry : results) out.push_back(entry.endpoint());
  co_return out;
}

// Tries the endpoints in order; true once one accepted.
Async<bool> connect_any(tcp::socket* socket, std::vector<tcp::endpoint> endpoints) {
  for (const auto& endpoint : endpoints) {
    error_code ignored;
    socket->close(ignored);
    auto [ec] = co_await socket->async_connect(endpoint, kUseTuple);
    if (!ec) co_return true;
  }
  co_return false;
}

// An HTTP CONNECT tunnel through an HTTP proxy: a 2xx answer opens it.
Async<bool> http_connect_tunnel(tcp::socket* socket, std::string authority) {
  const std::string request =
      "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  auto out = asio::buffer(request);
  auto [write_ec, written] = co_await asio::async_write(*socket, out, kUseTuple);
  if (write_ec) co_return false;
  beast::flat_buffer buffer;
  http::response_parser<http::empty_body> parser;
  auto [read_ec, read] = co_await http::async_read_header(*socket, buffer, parser, kUseTuple);
  if (read_ec) co_return false;
  // Bytes past the head would belong to the tunnelled connection; a proxy
  // never sends any before the client spoke.
  if (buffer.size() != 0) co_return false;
  co_return parser.get().result_int() / 100 == 2;
}

// A SOCKS5 CONNECT without authentication. A host name is handed to the proxy,
// which resolves it itself.
Async<bool> socks5_tunnel(tcp::socket* socket, std::string host, std::uint16_t port) {
  std::array<std::uint8_t, 3> greeting{0x05, 0x01, 0x00};
  auto greeting_buffer = asio::buffer(greeting);
  auto [greet_ec, greet_n] = co_await asio::async_write(*socket, greeting_buffer, kUseTuple);
  if (greet_ec) co_return false;
  std::array<std::uint8_t, 2> choice{};
  auto choice_buffer = asio::buffer(choice);
  auto [choice_ec, choice_n] = co_await asio::async_read(*socket, choice_buffer, kUseTuple);
  if (choice_ec || choice[0] != 0x05 || choice[1] != 0x00) co_return false;

  std::vector<std::uint8_t> request{0x05, 0x01, 0x00};
  error_code literal_ec;
  const auto address = asio::ip::make_address(host, literal_ec);
  if (!literal_ec && address.is_v4()) {
    request.push_back(0x01);
    const auto bytes = address.to_v4().to_bytes();
    request.insert(request.end(), bytes.begin(), bytes.end());
  } else if (!literal_ec) {
    request.push_back(0x04);
    const auto bytes = address.to_v6().to_bytes();
    request.insert(request.end(), bytes.begin(), bytes.end());
  } else {
    if (host.size() > 255) co_return false;
    request.push_back(0x03);
    request.push_back(static_cast<std::uint8_t>(host.size()));
    request.insert(request.end(), host.begin(), host.end());
  }
  request.push_back(static_cast<std::uint8_t>(port >> 8));
  request.push_back(static_cast<std::uint8_t>(port & 0xFF));
  auto request_buffer = asio::buffer(request);
  auto [request_ec, request_n] = co_await asio::async_write(*socket, request_buffer, kUseTuple);
  if (request_ec) co_return false;

  std::array<std::uint8_t, 5> reply{};
  auto reply_buffer = asio::buffer(reply);
  auto [reply_ec, reply_n] = co_await asio::async_read(*socket, reply_buffer, kUseTuple);
  if (reply_ec || reply[0] != 0x05 || reply[1] != 0x00) co_return false;
  // The bound address: its first byte is already read.
  std::size_t remaining = 0;
  switch (reply[3]) {
    case 0x01: remaining = 4 - 1 + 2; break;
    case 0x04: remaining = 16 - 1 + 2; break;
    case 0x03: remaining = reply[4] + 2u; break;
    default: co_return false;
  }
  std::vector<std::uint8_t> bound(remaining);
  auto bound_buffer = asio::buffer(bound);
  auto [bound_ec, bound_n] = co_await asio::async_read(*socket, bound_buffer, kUseTuple);
  co_return !bound_ec;
}

bool is_websocket_error(const error_code& ec) {
  return ec.category() == make_error_code(ws::error::closed).category();
}

// The failure table shared by send and receive.
WebSocketError channel_error(const error_code& ec) {
  if (is_websocket_error(ec)) {
    if (ec == ws::error::message_too_big || ec == ws::error::buffer_overflow) {
      return WebSocketError::of_kind(WebSocketError::Kind::message_too_long);
    }
    if (ec == ws::error::closed) return transport(TransportErrorKind::connection);
    return WebSocketError::of_kind(WebSocketError::Kind::protocol);
  }
  if (ec == http::error::buffer_overflow) {
    return WebSocketError::of_kind(WebSocketError::Kind::message_too_long);
  }
  // End of stream, resets, I/O errors, a TLS stream cut short, a closing
  // handshake that ran out of time.
  return transport(TransportErrorKind::connection);
}

}  // namespace

// --- WebSocketError -------------------------------------------------------

WebSocketError WebSocketError::of_status(std::uint16_t status) {
  WebSocketError error;
  error.kind = Kind::status;
  error.status = status;
  return error;
}

WebSocketError WebSocketError::of_kind(Kind kind) {
  WebSocketError error;
  error.kind = kind;
  return error;
}

WebSocketError WebSocketError::of_transport(TransportErrorKind kind) {
  WebSocketError error;
  error.kind = Kind::transport;
  error.transport = kind;
  return error;
}

WebSocketError WebSocketError::of_close(std::optional<std::uint16_t> code, std::string reason) {
  WebSocketError error;
  error.kind = Kind::closed;
  error.close_code = code;
  error.close_reason = std::move(reason);
  return error;
}

std::string_view WebSocketError::word() const {
  switch (kind) {
    case Kind::status: return "status";
    case Kind::handshake: return "handshake";
    case Kind::host_rejected: return "host_rejected";
    case Kind::closed: return "closed";
    case Kind::message_too_long: return "message_too_long";
    case Kind::protocol: return "protocol";
    case Kind::transport: return transport_error_word(transport);
  }
  return "protocol";
}

// --- Upgrade checks -------------------------------------------------------

std::string websocket_accept_value(std::string_view key) {
  static constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::string input(key);
  input += kGuid;
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest.data());
  std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

bool upgrade_answer_acceptable(const std::vector<Header>& headers, std::string_view key) {
  const auto* upgrade = find_header(headers, "upgrade");
  if (upgrade == nullptr || !ascii_iequal(trim_spaces(*upgrade), "websocket")) return false;
  const auto* connection = find_header(headers, "connection");
  if (connection == nullptr) return false;
  bool has_upgrade_token = false;
  std::string_view tokens = *connection;
  while (true) {
    const auto comma = tokens.find(',');
    if (ascii_iequal(trim_spaces(tokens.substr(0, comma)), "upgrade")) has_upgrade_token = true;
    if (comma == std::string_view::npos) break;
    tokens.remove_prefix(comma + 1);
  }
  if (!has_upgrade_token) return false;
  const auto* accept = find_header(headers, "sec-websocket-accept");
  if (accept == nullptr || trim_spaces(*accept) != websocket_accept_value(key)) return false;
  if (find_header(headers, "sec-websocket-extensions") != nullptr) return false;
  if (find_header(headers, "sec-websocket-protocol") != nullptr) return false;
  return true;
}

// --- The channel ----------------------------------------------------------

namespace {

// Measures the frames a peer sends, from the raw bytes below the WebSocket
// stream: a frame whose declared payload is longer than the limit is refused
// before any of its payload is taken. The bytes before the first frame are
// the upgrade answer's head, which ends with an empty line.
class FrameMeter {
 public:
  explicit FrameMeter(std::uint64_t limit) : limit_(limit) {}

  // Takes the next bytes of the stream. Gives the offset in them at which
  // the head of a frame over the limit starts (0 when it started in earlier
  // bytes), or nothing while every frame is within the limit. The meter is
  // spent after a refusal.
  std::optional<std::size_t> take(const std::uint8_t* data, std::size_t size) {
    if (limit_ == 0) return std::nullopt;
    std::size_t at = 0;
    while (at < size) {
      switch (state_) {
        case State::answer_head:
          tail_ = (tail_ << 8) | data[at++];
          if (tail_ == 0x0D0A0D0A) state_ = State::frame_head;
          break;
        case State::frame_head: {
          if (head_size_ == 0) head_start_ = at;
          head_[head_size_++] = data[at++];
          if (head_size_ < 2) break;
          const std::uint8_t short_length = head_[1] & 0x7F;
          const std::size_t extended = short_length == 126 ? 2 : short_length == 127 ? 8 : 0;
          const std::size_t mask = (head_[1] & 0x80) != 0 ? 4 : 0;
          if (head_size_ < 2 + extended + mask) break;
          std::uint64_t length = short_length;
          if (extended != 0) {
            length = 0;
            for (std::size_t k = 0; k < extended; ++k) length = (length << 8) | head_[2 + k];
          }
          head_size_ = 0;
          if (length > limit_) {
            // A head that began before these bytes was already handed on.
            return head_start_ <= at ? head_start_ : 0;
          }
          remaining_ = length;
          if (remaining_ != 0) state_ = State::payload;
          break;
        }
        case State::payload: {
          const std::uint64_t skip = std::min<std::uint64_t>(remaining_, size - at);
          at += static_cast<std::size_t>(skip);
          remaining_ -= skip;
          if (remaining_ == 0) state_ = State::frame_head;
          break;
        }
      }
    }
    // A head that goes on in the next bytes started here or earlier.
    head_start_ = 0;
    return std::nullopt;
  }

 private:
  enum class State : std::uint8_t { answer_head, frame_head, payload };
  std::uint64_t limit_;
  State state_ = State::answer_head;
  std::uint32_t tail_ = 0;
  std::array<std::uint8_t, 14> head_{};
  std::size_t head_size_ = 0;
  std::size_t head_start_ = 0;
  std::uint64_t remaining_ = 0;
};

// The layer below the WebSocket stream that enforces the caller's frame
// limit: reads pass through a `FrameMeter`. The bytes before a frame over the
// limit are handed on (whole messages before it are still received); the read
// after them fails as "message too big". Writes pass through untouched.
template <class Next>
class FrameLimited {
 public:
  using executor_type = typename Next::executor_type;
  using next_layer_type = Next;

  template <class... A>
  explicit FrameLimited(std::uint64_t limit, A&&... next)
      : meter_(limit), next_(std::forward<A>(next)...) {}

  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() { return next_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_compose<Token, void(error_code, std::size_t)>(
        ReadSome<Buffers>{this, buffers}, token, next_);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

 private:
  template <class Buffers>
  struct ReadSome {
    FrameLimited* layer;
    Buffers buffers;
    bool started = false;

    template <class Self>
    void operator()(Self& self, error_code ec = {}, std::size_t read = 0) {
      if (!started) {
        started = true;
        // After a refusal nothing more is read: an empty read completes at
        // once, through the usual completion path.
        if (layer->refused_) {
          layer->next_.async_read_some(asio::mutable_buffer(), std::move(self));
        } else {
          layer->next_.async_read_some(buffers, std::move(self));
        }
        return;
      }
      if (layer->refused_) {
        self.complete(ws::error::message_too_big, 0);
        return;
      }
      if (!ec) read = layer->measure(buffers, read);
      if (!ec && read == 0 && layer->refused_) ec = ws::error::message_too_big;
      self.complete(ec, read);
    }
  };

  // The bytes of `read` that may be handed on.
  template <class Buffers>
  std::size_t measure(const Buffers& buffers, std::size_t read) {
    std::size_t passed = 0;
    for (auto it = asio::buffer_sequence_begin(buffers); read > 0 && it != asio::buffer_sequence_end(buffers);
         ++it) {
      const asio::mutable_buffer piece(*it);
      const std::size_t n = std::min(piece.size(), read);
      if (auto cut = meter_.take(static_cast<const std::uint8_t*>(piece.data()), n)) {
        refused_ = true;
        return passed + *cut;
      }
      passed += n;
      read -= n;
    }
    return passed;
  }

  FrameMeter meter_;
  bool refused_ = false;
  Next next_;
};

// The closing handshake's end of the connection is the next layer's.
template <class Next>
void teardown(beast::role_type role, FrameLimited<Next>& layer, error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, layer.next_layer(), ec);
}

template <class Next, class Handler>
void async_teardown(beast::role_type role, FrameLimited<Next>& layer, Handler&& handler) {
  using boost::beast::async_teardown;
  using boost::beast::websocket::async_teardown;
  async_teardown(role, layer.next_layer(), std::forward<Handler>(handler));
}

using HeardMark = std::shared_ptr<std::atomic<std::int64_t>>;

std::int64_t mark_of(runtime::Clock::time_point at) { return at.time_since_epoch().count(); }

// The keep-alive watch of one receive. After `quiet` of the clock without a
// frame from the peer it sends one ping; when another `quiet` passes still
// without a frame (a pong included), the peer is taken for dead: the socket
// is closed, which ends the pending read, and the watch holds.
class QuietPeerWatch final : public runtime::StopCondition {
 public:
  QuietPeerWatch(std::shared_ptr<runtime::Clock> clock, HeardMark heard, runtime::Clock::duration quiet,
                 tcp::socket* socket, std::function<void(asio::any_io_executor)> ping)
      : clock_(std::move(clock)), heard_(std::move(heard)), quiet_(quiet), socket_(socket),
        ping_(std::move(ping)) {}

  bool is_stopped() override { return dead_ || clock_->now() >= after(heard_->load(), 2); }

  Async<void> wait_stopped() override {
    auto executor = co_await asio::this_coro::executor;
    for (;;) {
      const std::int64_t seen = heard_->load();
      co_await clock_->sleep_until(after(seen, 1));
      if (heard_->load() != seen) continue;
      ping_(executor);
      co_await clock_->sleep_until(after(seen, 2));
      if (heard_->load() != seen) continue;
      dead_ = true;
      error_code ignored;
      socket_->close(ignored);
      co_return;
    }
  }

 private:
  runtime::Clock::time_point after(std::int64_t mark, int spells) const {
    auto at = runtime::Clock::time_point(runtime::Clock::duration(mark));
    for (int i = 0; i < spells; ++i) {
      if (quiet_ >= runtime::Clock::time_point::max() - at) return runtime::Clock::time_point::max();
      at += quiet_;
    }
    return at;
  }

  std::shared_ptr<runtime::Clock> clock_;
  HeardMark heard_;
  runtime::Clock::duration quiet_;
  tcp::socket* socket_;
  std::function<void(asio::any_io_executor)> ping_;
  bool dead_ = false;
};

// One open channel over `Next` (a TCP socket, or TLS over one), with the
// frame limit below the WebSocket stream.
template <class Next>
class StreamChannel final : public WebSocketChannel::Impl {
 public:
  using Stream = ws::stream<FrameLimited<Next>, false>;

  template <class... A>
  StreamChannel(std::unique_ptr<asio::ssl::context> tls, runtime::Clock::duration quiet,
                std::uint64_t max_frame, A&&... next)
      : tls_(std::move(tls)), quiet_(quiet), stream_(max_frame, std::forward<A>(next)...) {}

  Stream& stream() { return stream_; }
  Next& transport_layer() { return stream_.next_layer().next_layer(); }
  tcp::socket* socket() { return &beast::get_lowest_layer(stream_); }

  Async<WebSocketResult<void>> send(WebSocketMessage message) override {
    if (ended_) co_return tl::unexpected(*ended_);
    stream_.text(message.kind == WebSocketMessage::Kind::text);
    auto payload = asio::buffer(message.data);
    auto [ec, written] = co_await stream_.async_write(payload, kUseTuple);
    if (ec) co_return tl::unexpected(channel_error(ec));
    co_return WebSocketResult<void>{};
  }

  Async<WebSocketResult<WebSocketMessage>> receive() override {
    if (ended_) co_return tl::unexpected(*ended_);
    auto clock = runtime::RuntimeHandle::current().clock();
    // Nothing was read between receives: the quiet spell starts now.
    auto heard = std::make_shared<std::atomic<std::int64_t>>(mark_of(clock->now()));
    // Pings are answered and pongs skipped inside the read; every control
    // frame counts as hearing from the peer.
    stream_.control_callback([heard, clock](ws::frame_type, beast::string_view) {
      heard->store(mark_of(clock->now()));
    });
    Stream* stream = &stream_;
    auto watch = std::make_shared<QuietPeerWatch>(
        clock, heard, quiet_, socket(), [stream](const asio::any_io_executor& executor) {
          // Not awaited: the read goes on meanwhile. Its completion runs on
          // the receiving task's executor, beside the read's own handlers.
          stream->async_ping({}, asio::bind_executor(executor, [](error_code) {}));
        });
    auto buffer = std::make_shared<beast::flat_buffer>();
    auto work = read_message(stream, buffer, heard, clock);
    auto read = co_await runtime::race_stop(watch, std::move(work));
    stream_.control_callback();
    if (!read) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
    const error_code ec = *read;
    if (!ec) {
      WebSocketMessage message;
      message.kind = stream_.got_text() ? WebSocketMessage::Kind::text : WebSocketMessage::Kind::binary;
      message.data = beast::buffers_to_string(buffer->data());
      co_return message;
    }
    if (ec == ws::error::closed) {
      // The peer's close frame; the read has already answered it and ended
      // the connection within the closing handshake's time limit.
      const auto& reason = stream_.reason();
      std::optional<std::uint16_t> code;
      if (reason.code != ws::close_code::none) code = static_cast<std::uint16_t>(reason.code);
      ended_ = WebSocketError::of_close(code, std::string(reason.reason.data(), reason.reason.size()));
      co_return tl::unexpected(*ended_);
    }
    co_return tl::unexpected(channel_error(ec));
  }

  Async<void> close() override {
    if (!ended_ && stream_.is_open()) {
      auto work = close_normally(&stream_);
      auto finished = co_await within(kClosingWait, socket(), std::move(work));
      if (!finished) diagnostic_log::log(kLogTarget, "closing handshake did not finish within 5 s");
    }
    error_code ignored;
    socket()->close(ignored);
  }

 private:
  // One whole message, piece by piece; each piece counts as hearing from the
  // peer.
  static Async<error_code> read_message(Stream* stream, std::shared_ptr<beast::flat_buffer> buffer,
                                        HeardMark heard, std::shared_ptr<runtime::Clock> clock) {
    do {
      auto [ec, read] = co_await stream->async_read_some(*buffer, kReadPiece, kUseTuple);
      if (ec) co_return ec;
      heard->store(mark_of(clock->now()));
    } while (!stream->is_message_done());
    co_return error_code{};
  }

  static Async<error_code> close_normally(Stream* stream) {
    ws::close_reason reason(ws::close_code::normal);
    auto [ec] = co_await stream->async_close(reason, kUseTuple);
    co_return ec;
  }

  std::unique_ptr<asio::ssl::context> tls_;  // outlives the stream that uses it
  runtime::Clock::duration quiet_;
  Stream stream_;
  std::optional<WebSocketError> ended_;
};

template <class Next>
Async<error_code> handshake(ws::stream<Next, false>* stream, std::shared_ptr<ws::response_type> answer,
                            std::string host, std::string target) {
  auto [ec] = co_await stream->async_handshake(*answer, host, target, kUseTuple);
  co_return ec;
}

Async<error_code> tls_handshake(asio::ssl::stream<tcp::socket>* stream) {
  auto [ec] = co_await stream->async_handshake(asio::ssl::stream_base::client, kUseTuple);
  co_return ec;
}

// The upgrade request on an open (and, for wss, TLS-secured) connection.
template <class Next>
Async<WebSocketResult<WebSocketChannel>> upgrade(std::unique_ptr<StreamChannel<Next>> channel,
                                                 UpgradeTarget target, std::vector<Header> headers,
                                                 WebSocketRequest request, double stall_seconds) {
  auto& stream = channel->stream();
  stream.read_message_max(request.max_message_size);
  stream.write_buffer_bytes(kBufferBytes);
  stream.auto_fragment(false);

  // The request: the host, the caller's headers in order, then the upgrade
  // headers, replacing any value the caller gave. The key is the fresh random
  // one the stream made (16 random bytes in Base64).
  auto key = std::make_shared<std::string>();
  stream.set_option(ws::stream_base::decorator(
      [key, headers, host = target.host_header](ws::request_type& upgrade_request) {
        *key = std::string(upgrade_request[http::field::sec_websocket_key]);
        upgrade_request.clear();
        bool caller_host = false;
        for (const auto& header : headers) caller_host |= header_names_equal(header.name, "Host");
        if (!caller_host) upgrade_request.set(http::field::host, host);
        for (const auto& header : headers) {
          if (header_names_equal(header.name, "Connection") ||
              header_names_equal(header.name, "Upgrade") ||
              header_names_equal(header.name, "Sec-WebSocket-Version") ||
              header_names_equal(header.name, "Sec-WebSocket-Key")) {
            continue;
          }
          upgrade_request.set(header.name, header.value);
        }
        upgrade_request.set(http::field::connection, "Upgrade");
        upgrade_request.set(http::field::upgrade, "websocket");
        upgrade_request.set(http::field::sec_websocket_version, "13");
        upgrade_request.set(http::field::sec_websocket_key, *key);
      }));

  auto answer = std::make_shared<ws::response_type>();
  auto work = handshake(&stream, answer, target.host_header, target.target);
  auto done = co_await within(duration_from_seconds(stall_seconds), channel->socket(), std::move(work));
  if (!done) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
  const error_code ec = *done;
  if (ec && !is_websocket_error(ec)) {
    // No answer could be read: the connection failed or the answer was not HTTP.
    co_return tl::unexpected(transport(TransportErrorKind::connection));
  }
  if (answer->result_int() != 101) {
    co_return tl::unexpected(WebSocketError::of_status(static_cast<std::uint16_t>(answer->result_int())));
  }
  if (ec) co_return tl::unexpected(WebSocketError::of_kind(WebSocketError::Kind::handshake));
  AnswerHead head;
  for (const auto& field : *answer) head.add_received(field.name_string(), field.value());
  if (!upgrade_answer_acceptable(head.headers, *key)) {
    co_return tl::unexpected(WebSocketError::of_kind(WebSocketError::Kind::handshake));
  }

  // The stream's own bound of the closing handshake that a read finishes
  // after the peer's close frame.
  ws::stream_base::timeout limits{};
  limits.handshake_timeout = kClosingWait;
  limits.idle_timeout = ws::stream_base::none();
  limits.keep_alive_pings = false;
  stream.set_option(limits);
  co_return WebSocketChannel(std::move(channel));
}

}  // namespace

struct NetworkWebSocketOpener::State {
  WebSocketSettings settings;
  RouteCache routes;
};

namespace {

Async<WebSocketResult<WebSocketChannel>> open_channel(std::shared_ptr<NetworkWebSocketOpener::State> state,
                                                      WebSocketRequest request) {
  const WebSocketSettings* settings = &state->settings;
  auto target = upgrade_target(request.url);
  if (!target) co_return tl::unexpected(transport(TransportErrorKind::invalid_request));
  auto headers = wire_headers(request.headers);
  if (!headers) co_return tl::unexpected(transport(TransportErrorKind::invalid_request));

  SharedRoute route;
  if (settings->proxies) {
    route = state->routes.find(target->origin_key);
    if (!route) {
      auto clock = runtime::RuntimeHandle::current().clock();
      auto bound = std::make_shared<SocketDeadline>(clock, clock->deadline_after(settings->connect_timeout),
                                                    nullptr);
      auto answer = co_await internal::ask_proxy_port(settings->proxies,
                                                      target->origin_key + target->target, bound);
      if (!answer) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
      route = state->routes.store(target->origin_key, *answer);
    }
  }
  if (route && route->kind == ProxyRoute::Kind::unusable) {
    co_return tl::unexpected(transport(TransportErrorKind::connection));
  }
  std::optional<UrlOrigin> proxy;
  bool socks = false;
  if (route && route->kind == ProxyRoute::Kind::proxy) {
    proxy = url_origin(route->proxy_url);
    if (!proxy || (proxy->scheme != "http" && proxy->scheme != "socks5h")) {
      co_return tl::unexpected(transport(TransportErrorKind::connection));
    }
    socks = proxy->scheme == "socks5h";
  }
  auto fail_over = [&] {
    if (route) state->routes.fail_over(target->origin_key, route);
  };

  auto executor = co_await asio::this_coro::executor;
  tcp::socket socket(executor);

  // The connection, directly or to the proxy.
  const std::string connect_host = proxy ? proxy->host : target->host;
  const std::uint16_t connect_port = proxy ? proxy->port : target->port;
  auto find = endpoints_of(connect_host, connect_port, settings->resolve);
  auto resolved = co_await within(settings->connect_timeout, &socket, std::move(find));
  if (!resolved) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
  auto attempt = connect_any(&socket, std::move(*resolved));
  auto connected = co_await within(settings->connect_timeout, &socket, std::move(attempt));
  if (!connected) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
  if (!*connected) {
    fail_over();
    co_return tl::unexpected(transport(TransportErrorKind::connection));
  }
  keep_alive(&socket);
  const auto quiet = duration_from_seconds(settings->keep_alive_seconds);
  const auto stall = duration_from_seconds(settings->stall_seconds);
  if (proxy) {
    std::optional<bool> tunnelled;
    if (socks) {
      auto work = socks5_tunnel(&socket, target->host, target->port);
      tunnelled = co_await within(stall, &socket, std::move(work));
    } else {
      const std::string authority = (target->ipv6 ? "[" + target->host + "]" : target->host) + ":" +
                                    std::to_string(target->port);
      auto work = http_connect_tunnel(&socket, authority);
      tunnelled = co_await within(stall, &socket, std::move(work));
    }
    if (!tunnelled) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
    if (!*tunnelled) {
      fail_over();
      co_return tl::unexpected(transport(TransportErrorKind::connection));
    }
  }

  if (!target->tls) {
    auto channel = std::make_unique<StreamChannel<tcp::socket>>(nullptr, quiet, request.max_frame_size,
                                                                std::move(socket));
    co_return co_await upgrade(std::move(channel), std::move(*target), std::move(*headers),
                               std::move(request), settings->stall_seconds);
  }

  auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  tls->set_verify_mode(asio::ssl::verify_peer);
  if (!settings->trust) co_return tl::unexpected(transport(TransportErrorKind::connection));
  if (auto attached = settings->trust->attach(tls->native_handle(), target->host); !attached) {
    diagnostic_log::log(kLogTarget, "server trust could not be attached: " + attached.error().message);
    co_return tl::unexpected(transport(TransportErrorKind::connection));
  }
  asio::ssl::context& context = *tls;
  auto channel = std::make_unique<StreamChannel<asio::ssl::stream<tcp::socket>>>(
      std::move(tls), quiet, request.max_frame_size, std::move(socket), context);
  auto& secured = channel->transport_layer();
  error_code literal_ec;
  (void)asio::ip::make_address(target->host, literal_ec);
  if (literal_ec) SSL_set_tlsext_host_name(secured.native_handle(), target->host.c_str());
  auto work = tls_handshake(&secured);
  auto shaken = co_await within(stall, channel->socket(), std::move(work));
  if (!shaken) co_return tl::unexpected(transport(TransportErrorKind::timed_out));
  if (*shaken) {
    if (SSL_get_verify_result(secured.native_handle()) != X509_V_OK) {
      co_return tl::unexpected(WebSocketError::of_kind(WebSocketError::Kind::host_rejected));
    }
    co_return tl::unexpected(transport(TransportErrorKind::connection));
  }
  co_return co_await upgrade(std::move(channel), std::move(*target), std::move(*headers),
                             std::move(request), settings->stall_seconds);
}

}  // namespace

// --- WebSocketChannel -----------------------------------------------------

WebSocketChannel::WebSocketChannel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocketChannel::WebSocketChannel(WebSocketChannel&&) noexcept = default;
WebSocketChannel& WebSocketChannel::operator=(WebSocketChannel&&) noexcept = default;
WebSocketChannel::~WebSocketChannel() = default;

Async<WebSocketResult<void>> WebSocketChannel::send(WebSocketMessage message) {
  TAVRIN_CHECK(impl_ != nullptr);
  co_return co_await impl_->send(std::move(message));
}

Async<WebSocketResult<WebSocketMessage>> WebSocketChannel::receive() {
  TAVRIN_CHECK(impl_ != nullptr);
  co_return co_await impl_->receive();
}

Async<void> WebSocketChannel::close(WebSocketChannel channel) {
  if (!channel.impl_) co_return;
  co_await channel.impl_->close();
}

// --- NetworkWebSocketOpener ------------------------------------------------

NetworkWebSocketOpener::NetworkWebSocketOpener(WebSocketSettings settings)
    : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
}

Async<WebSocketResult<WebSocketChannel>> NetworkWebSocketOpener::open(WebSocketRequest request) {
  auto state = state_;
  co_return co_await open_channel(std::move(state), std::move(request));
}

}  // namespace tavrin::client_protocol
