#include "core/client-protocol/internal/curl_driver.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "core/base/panic.h"
#include "core/client-protocol/framed_body.h"
#include "core/client-protocol/internal/io_loop.h"

namespace tavrin::client_protocol::internal {

namespace asio = boost::asio;

namespace {

// Bodies above this size, and every body read from a source, go out as a
// stream of frames, each of which counts as upload progress for the stall
// watch.
constexpr std::size_t kFramedBodyThreshold = 1'048'576;

}  // namespace

// One transfer on the multi handle: its request, the easy handle, the head
// being read, and the sending ends towards the task that waits for it.
struct Transfer {
  std::uint64_t id = 0;
  TransferPlan plan;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  std::string method_text;
  AnswerHead head;
  bool head_sent = false;
  bool paused = false;
  std::optional<FramedBody> framed;
  std::optional<runtime::OneshotSender<HeadOutcome>> head_sender;
  std::optional<runtime::UnboundedSender<BodyEvent>> body_sender;
  ProgressMark progress;
  std::shared_ptr<std::atomic<std::size_t>> queued;
  std::shared_ptr<runtime::Clock> clock;
  CurlDriver::Impl* impl = nullptr;

  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
    curl_slist_free_all(resolve_list);
  }

  void mark_progress() const { progress->store(mark_of(clock->now())); }
};

// One socket that curl asked to be watched.
struct SocketWatch {
  SocketWatch(asio::io_context& io, curl_socket_t s) : fd(io, s), socket(s) {}
  asio::posix::stream_descriptor fd;
  curl_socket_t socket;
  int wanted = 0;
  bool read_armed = false;
  bool write_armed = false;
  bool removed = false;
};

struct CurlDriver::Impl {
  Impl(std::shared_ptr<IoLoop> l, DriverSettings s)
      : loop(std::move(l)), io(loop->io()), settings(std::move(s)), timer(io) {}

  ~Impl() { teardown(); }

  std::shared_ptr<IoLoop> loop;
  asio::io_context& io;
  DriverSettings settings;
  asio::steady_timer timer;
  CURLM* multi = nullptr;
  std::weak_ptr<CurlDriver> owner;
  std::atomic<std::size_t>* active_count = nullptr;

  // Loop thread only.
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;
  std::map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets;
  bool timeout_posted = false;

  // Any thread.
  std::atomic<std::uint64_t> next_id{0};
  mutable std::mutex origins_mutex;
  std::set<std::string, std::less<>> http1_origins;

  template <class F>
  void post(F f) {
    asio::post(io, [weak = owner, f = std::move(f)]() mutable {
      if (auto self = weak.lock()) f(*self->impl_);
    });
  }

  // Removes every transfer, forgets every socket and closes the multi handle
  // (and with it the pooled connections) without reaching the loop any more.
  // Runs once, on the loop's thread or after the loop ended.
  void teardown() {
    if (multi == nullptr) return;
    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
    for (auto& [id, t] : transfers) curl_multi_remove_handle(multi, t->easy);
    transfers.clear();
    for (auto& [s, watch] : sockets) {
      watch->removed = true;
      boost::system::error_code ignored;
      watch->fd.cancel(ignored);
      (void)watch->fd.release();
    }
    sockets.clear();
    timer.cancel();
    curl_multi_cleanup(multi);
    multi = nullptr;
  }

  // --- curl's callbacks into the loop ---

  static int on_socket(CURL* /*easy*/, curl_socket_t s, int what, void* userp, void* /*socketp*/) {
    auto* impl = static_cast<Impl*>(userp);
    impl->watch_socket(s, what);
    return 0;
  }

  static int on_timer(CURLM* /*multi*/, long timeout_ms, void* userp) {
    auto* impl = static_cast<Impl*>(userp);
    impl->timer.cancel();
    if (timeout_ms < 0) return 0;
    if (timeout_ms == 0) {
      // curl asks to be called at once, but not from inside its own callback.
      if (!impl->timeout_posted) {
        impl->timeout_posted = true;
        impl->post([](Impl& i) {
          i.timeout_posted = false;
          i.act(CURL_SOCKET_TIMEOUT, 0);
        });
      }
      return 0;
    }
    impl->timer.expires_after(std::chrono::milliseconds(timeout_ms));
    impl->timer.async_wait([weak = impl->owner](const boost::system::error_code& ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->impl_->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  void watch_socket(curl_socket_t s, int what) {
    auto it = sockets.find(s);
    if (what == CURL_POLL_REMOVE) {
      if (it == sockets.end()) return;
      auto watch = it->second;
      sockets.erase(it);
      watch->removed = true;
      boost::system::error_code ignored;
      watch->fd.cancel(ignored);
      // curl owns the socket and closes it itself.
      (void)watch->fd.release();
      return;
    }
    if (it == sockets.end()) {
      it = sockets.emplace(s, std::make_shared<SocketWatch>(io, s)).first;
    }
    it->second->wanted = what;
    arm(it->second);
  }

  void arm(const std::shared_ptr<SocketWatch>& watch) {
    if (watch->removed) return;
    if ((watch->wanted & CURL_POLL_IN) != 0 && !watch->read_armed) {
      watch->read_armed = true;
      watch->fd.async_wait(asio::posix::descriptor_base::wait_read,
                           [weak = owner, watch](const boost::system::error_code& ec) {
                             // The watch is the driver's: touch it only while
                             // the driver lives.
                             auto self = weak.lock();
                             if (!self) return;
                             watch->read_armed = false;
                             if (ec || watch->removed) return;
                             self->impl_->ready(watch, CURL_CSELECT_IN);
                           });
    }
    if ((watch->wanted & CURL_POLL_OUT) != 0 && !watch->write_armed) {
      watch->write_armed = true;
      watch->fd.async_wait(asio::posix::descriptor_base::wait_write,
                           [weak = owner, watch](const boost::system::error_code& ec) {
                             // The watch is the driver's: touch it only while
                             // the driver lives.
                             auto self = weak.lock();
                             if (!self) return;
                             watch->write_armed = false;
                             if (ec || watch->removed) return;
                             self->impl_->ready(watch, CURL_CSELECT_OUT);
                           });
    }
  }

  void ready(const std::shared_ptr<SocketWatch>& watch, int bits) {
    act(watch->socket, bits);
    if (watch->removed) return;
    // The reactor reports edges: bytes that curl left unread would give no new
    // edge, so look once more before waiting again.
    if ((watch->wanted & CURL_POLL_IN) != 0) {
      pollfd p{watch->socket, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        post([watch](Impl& i) {
          if (!watch->removed) i.ready(watch, CURL_CSELECT_IN);
        });
        return;
      }
    }
    arm(watch);
  }

  void act(curl_socket_t s, int bits) {
    int running = 0;
    curl_multi_socket_action(multi, s, bits, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) finished(msg->easy_handle, msg->data.result);
    }
  }

  // --- transfers ---

  void begin(std::unique_ptr<Transfer> t) {
    if (!configure(*t)) {
      fail_head(*t, AttemptError{AttemptFailure::connection, false});
      return;
    }
    // The stall interval runs from the transfer's creation: marking progress
    // here, once the loop gets to it, would move a deadline the caller may
    // already be waiting on.
    if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
      fail_head(*t, AttemptError{AttemptFailure::connection, false});
      return;
    }
    transfers.emplace(t->id, std::move(t));
    active_count->store(transfers.size());
  }

  void remove(std::uint64_t id) {
    auto it = transfers.find(id);
    if (it == transfers.end()) return;
    auto t = std::move(it->second);
    transfers.erase(it);
    active_count->store(transfers.size());
    curl_multi_remove_handle(multi, t->easy);
    // The senders go with the transfer: waiters see them gone.
  }

  void unpause(std::uint64_t id) {
    auto it = transfers.find(id);
    if (it == transfers.end() || !it->second->paused) return;
    it->second->paused = false;
    curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
  }

  static void fail_head(Transfer& t, AttemptError error) {
    if (t.head_sender) {
      (void)std::move(*t.head_sender).send(tl::unexpected(error));
      t.head_sender.reset();
    }
  }

  void send_head(Transfer& t) {
    if (t.head_sent) return;
    t.head_sent = true;
    long version = 0;
    curl_easy_getinfo(t.easy, CURLINFO_HTTP_VERSION, &version);
    {
      std::lock_guard lock(origins_mutex);
      if (version == CURL_HTTP_VERSION_2_0) {
        http1_origins.erase(t.plan.origin);
      } else {
        http1_origins.insert(t.plan.origin);
      }
    }
    t.mark_progress();
    if (t.head_sender) {
      (void)std::move(*t.head_sender).send(t.head);
      t.head_sender.reset();
    }
  }

  bool configure(Transfer& t) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return false;
    CURL* e = t.easy;
    const HttpRequest& request = t.plan.request;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(settings.idle_connection_age.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 20L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 20L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // `ServerTrust` replaces the whole certificate check with its own stores
    // (see `on_ssl_context`), so libcurl's default CA bundle would only be
    // parsed and dropped: reading it cost about two thirds of all the
    // instructions of a benchmark run, once per new connection.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // An empty proxy text turns every proxy off, the environment's included.
    curl_easy_setopt(e, CURLOPT_PROXY, t.plan.proxy_url.c_str());
    if (t.plan.fresh_connection) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    if (t.plan.total_limit) {
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.plan.total_limit->count()));
    }
    for (const auto& entry : settings.resolve) {
      t.resolve_list = curl_slist_append(t.resolve_list, entry.c_str());
    }
    if (t.resolve_list != nullptr) curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve_list);

    // The request's headers exactly: libcurl's own defaults that the request
    // does not set are taken out ("Accept", "Expect"); an empty value is sent
    // as an empty value (libcurl's "Name;" form).
    bool has_accept = false;
    for (const auto& h : t.plan.wire) {
      if (header_names_equal(h.name, "accept")) has_accept = true;
      const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    if (!has_accept) t.header_list = curl_slist_append(t.header_list, "Accept:");
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

    t.method_text = std::string(method_text(request.method));
    if (request.body || request.body_source) {
      const std::uint64_t body_size = request.body ? request.body->size() : request.body_source->size();
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_size));
      if (!request.body || body_size > kFramedBodyThreshold) {
        std::shared_ptr<const BodySource> source = request.body_source;
        if (request.body) source = std::make_shared<BytesBodySource>(request.body);
        t.framed.emplace(std::move(source), [&t] { t.mark_progress(); });
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::on_read);
        curl_easy_setopt(e, CURLOPT_READDATA, &t);
        curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Impl::on_seek);
        curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
      } else {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
      }
      if (request.method != HttpMethod::post) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method_text.c_str());
      }
    } else if (request.method != HttpMethod::get) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.method_text.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Impl::on_ssl_context);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
    return true;
  }

  static CURLcode on_ssl_context(CURL* easy, void* ssl_ctx, void* self) {
    Transfer* t = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &t);
    auto* impl = static_cast<Impl*>(self);
    if (t == nullptr || !impl->settings.trust) return CURLE_SSL_CERTPROBLEM;
    if (!impl->settings.trust->attach(ssl_ctx, t->plan.host)) return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
  }

  static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    // Taking a frame is progress (the body stamps it); a source that cannot
    // be read fails the transfer.
    const auto n = t->framed->next_frame(std::span(reinterpret_cast<std::uint8_t*>(buffer), size * count));
    if (!n) return CURL_READFUNC_ABORT;
    return *n;
  }

  // libcurl rewinds a body it must send again (a refused HTTP/2 stream).
  static int on_seek(void* data, curl_off_t offset, int origin) {
    auto* t = static_cast<Transfer*>(data);
    if (origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    return t->framed->seek(static_cast<std::uint64_t>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
  }

  static std::size_t on_header(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    std::string_view line(buffer, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      // A new status line (after an interim 1xx answer) starts a new head.
      t->head = {};
      const auto space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4) {
        std::uint16_t status = 0;
        for (const char c : line.substr(space + 1, 3)) {
          if (c < '0' || c > '9') return 0;
          status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
        }
        t->head.status = status;
      }
    } else if (line.empty()) {
      if (t->head.status >= 200) t->impl->send_head(*t);
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      t->head.add_received(line.substr(0, colon), value);
    }
    return size * count;
  }

  static std::size_t on_write(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    const std::size_t n = size * count;
    if (!t->head_sent) t->impl->send_head(*t);
    t->mark_progress();
    if (!t->body_sender || t->body_sender->is_closed()) {
      // Nobody reads the body any more: returning short ends the transfer.
      return 0;
    }
    const std::size_t queued = t->queued->fetch_add(n) + n;
    (void)t->body_sender->send(std::vector<std::uint8_t>(buffer, buffer + n));
    if (queued > kPauseAbove && !t->paused) {
      // The reader is behind: stop receiving until it asks for more.
      t->paused = true;
      curl_easy_pause(t->easy, CURLPAUSE_RECV);
    }
    return n;
  }

  static AttemptError classify(CURL* easy, CURLcode code) {
    curl_off_t connect_time = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    long proxy_code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_code);
    const bool connected = connect_time > 0 && (proxy_code == 0 || proxy_code == 200);
    switch (code) {
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        return {AttemptFailure::certificate_rejected, true};
      case CURLE_OPERATION_TIMEDOUT:
        return {AttemptFailure::timed_out, !connected};
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_PROXY:
      case CURLE_SSL_CONNECT_ERROR:
        return {AttemptFailure::connection, true};
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
      case CURLE_PARTIAL_FILE:
      case CURLE_ABORTED_BY_CALLBACK:
      case CURLE_READ_ERROR:
        if (!connected) return {AttemptFailure::connection, true};
        return {AttemptFailure::request_failed, false};
      default:
        return {AttemptFailure::connection, !connected};
    }
  }

  void finished(CURL* easy, CURLcode code) {
    Transfer* raw = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
    TAVRIN_CHECK(raw != nullptr);
    auto it = transfers.find(raw->id);
    TAVRIN_CHECK(it != transfers.end());
    auto t = std::move(it->second);
    transfers.erase(it);
    active_count->store(transfers.size());
    curl_multi_remove_handle(multi, easy);

    if (code == CURLE_OK) {
      if (!t->head_sent) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        t->head.status = static_cast<std::uint16_t>(status);
        send_head(*t);
      }
      if (t->body_sender) (void)t->body_sender->send(BodyFinished{});
      return;
    }
    if (t->head_sent) {
      // The body failed after the head came.
      const auto kind = code == CURLE_OPERATION_TIMEDOUT ? TransportErrorKind::timed_out
                                                         : TransportErrorKind::connection;
      if (t->body_sender) (void)t->body_sender->send(TransportError{kind});
      return;
    }
    fail_head(*t, classify(easy, code));
  }
};

namespace {

// The one global set-up of libcurl in the process, before its first handle.
Expected<void> ensure_curl_global() {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail("connection", "curl_global_init failed");
  return {};
}

}  // namespace

Expected<std::shared_ptr<CurlDriver>> CurlDriver::create(std::shared_ptr<IoLoop> loop,
                                                         DriverSettings settings) {
  TAVRIN_TRY(ensure_curl_global());
  auto impl = std::make_unique<Impl>(std::move(loop), std::move(settings));
  impl->multi = curl_multi_init();
  if (impl->multi == nullptr) return fail("connection", "curl_multi_init failed");
  Impl* raw = impl.get();
  std::shared_ptr<CurlDriver> driver(new CurlDriver(std::move(impl)));
  raw->owner = driver;
  raw->active_count = &driver->active_count_;
  curl_multi_setopt(raw->multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  curl_multi_setopt(raw->multi, CURLMOPT_SOCKETFUNCTION, &Impl::on_socket);
  curl_multi_setopt(raw->multi, CURLMOPT_SOCKETDATA, raw);
  curl_multi_setopt(raw->multi, CURLMOPT_TIMERFUNCTION, &Impl::on_timer);
  curl_multi_setopt(raw->multi, CURLMOPT_TIMERDATA, raw);
  return driver;
}

CurlDriver::CurlDriver(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CurlDriver::~CurlDriver() {
  // The last holder went: no handler of this driver will find it any more.
  // The clean-up touches the loop's objects, so it runs on the loop's thread;
  // the handler keeps the loop (and so its thread) until it ran.
  std::shared_ptr<IoLoop> loop = impl_->loop;
  if (loop->on_loop_thread()) {
    impl_.reset();
    return;
  }
  asio::post(loop->io(), [impl = std::move(impl_), loop]() mutable {
    impl.reset();
    // Dropping the loop here may end it, from its own thread.
    loop.reset();
  });
}

TransferLink CurlDriver::start(TransferPlan plan) {
  auto t = std::make_unique<Transfer>();
  t->id = impl_->next_id.fetch_add(1) + 1;
  t->plan = std::move(plan);
  t->impl = impl_.get();
  t->clock = t->plan.clock;
  t->progress = std::make_shared<std::atomic<std::int64_t>>(mark_of(t->clock->now()));
  t->queued = std::make_shared<std::atomic<std::size_t>>(0);
  auto [head_sender, head_receiver] = runtime::oneshot<HeadOutcome>();
  auto [body_sender, body_receiver] = runtime::unbounded_channel<BodyEvent>();
  t->head_sender.emplace(std::move(head_sender));
  t->body_sender.emplace(std::move(body_sender));
  TransferLink link{t->id, std::move(head_receiver), std::move(body_receiver), t->progress, t->queued};
  impl_->post([t = std::move(t)](Impl& i) mutable { i.begin(std::move(t)); });
  return link;
}

void CurlDriver::cancel(std::uint64_t id) {
  impl_->post([id](Impl& i) { i.remove(id); });
}

void CurlDriver::resume(std::uint64_t id) {
  impl_->post([id](Impl& i) { i.unpause(id); });
}

bool CurlDriver::origin_answers_http1(const std::string& origin) const {
  std::lock_guard lock(impl_->origins_mutex);
  return impl_->http1_origins.contains(origin);
}

}  // namespace tavrin::client_protocol::internal
