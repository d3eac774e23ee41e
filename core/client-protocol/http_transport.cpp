#include "core/client-protocol/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <thread>

#include "core/base/panic.h"
#include "core/base/thread_name.h"

namespace tavrin::client_protocol {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kBoundedStall = std::chrono::seconds(60);
// Bodies above this size go out as a stream of frames, each of which counts as
// upload progress for the stall watch.
constexpr std::size_t kFramedBodyThreshold = 1'048'576;
constexpr std::size_t kFrameSize = 65'536;

enum class AttemptFailure { connection, certificate_rejected, timed_out, request_failed };

TransportError error_of(TransportErrorKind kind) { return TransportError{kind}; }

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

std::string lower(std::string text) {
  for (auto& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

std::chrono::nanoseconds seconds_to_duration(double seconds) {
  constexpr auto kLargest = std::chrono::nanoseconds::max();
  if (std::isnan(seconds) || seconds < 0) return kLargest;
  const double nanos = seconds * 1e9;
  if (nanos >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return kLargest;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(nanos)));
}

std::optional<std::string> origin_key_of(std::string_view url) {
  CurlUrl parsed;
  if (curl_url_set(parsed.handle, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = parsed.part(CURLUPART_SCHEME);
  auto host = parsed.part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  std::string key = lower(*scheme) + "://" + lower(*host);
  // Without CURLU_DEFAULT_PORT only a port written in the URL comes back.
  if (auto port = parsed.part(CURLUPART_PORT)) {
    const bool is_default = (*scheme == "https" && *port == "443") ||
                            (*scheme == "http" && *port == "80");
    if (!is_default) key += ":" + *port;
  }
  return key;
}

ListedRoutes::ListedRoutes(std::vector<TransportRoute> routes) : routes_(std::move(routes)) {}

std::shared_ptr<const TransportRoute> ListedRoutes::current_route(const std::string& origin_key) {
  std::lock_guard lock(mutex_);
  for (auto& [origin, list] : lists_) {
    if (origin == origin_key) return list.front();
  }
  std::vector<std::shared_ptr<const TransportRoute>> list;
  for (const auto& r : routes_) list.push_back(std::make_shared<const TransportRoute>(r));
  if (list.empty()) list.push_back(std::make_shared<const TransportRoute>());
  lists_.emplace_back(origin_key, std::move(list));
  return lists_.back().second.front();
}

void ListedRoutes::fail_over(const std::string& origin_key,
                             const std::shared_ptr<const TransportRoute>& failed) {
  std::lock_guard lock(mutex_);
  for (auto& [origin, list] : lists_) {
    if (origin != origin_key) continue;
    // Only the very route that failed moves; a route already replaced by
    // another failing request is not moved twice.
    if (list.front() == failed && list.size() > 1) {
      std::rotate(list.begin(), list.begin() + 1, list.end());
    }
    return;
  }
}

void ListedRoutes::clear() {
  std::lock_guard lock(mutex_);
  lists_.clear();
}

// One send: its request, bound, limits and, while an attempt runs, the easy
// handle and what the answer brought so far. Owned by the transport's thread.
struct Transfer {
  HttpRequest request;
  std::vector<Header> wire;
  BodyBound bound;
  std::chrono::nanoseconds stall{};
  std::optional<std::chrono::nanoseconds> total_limit;
  Clock::time_point start{};
  SendDone done;
  bool replayed = false;
  std::string origin;
  std::string host;
  std::shared_ptr<const TransportRoute> route;

  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  curl_slist* resolve_list = nullptr;
  AnswerHead head;
  bool head_done = false;
  std::vector<std::uint8_t> body;
  bool over_bound = false;
  bool stalled = false;
  std::size_t upload_offset = 0;
  Clock::time_point progress_mark{};

  void release_attempt() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    easy = nullptr;
    curl_slist_free_all(header_list);
    header_list = nullptr;
    curl_slist_free_all(resolve_list);
    resolve_list = nullptr;
  }
  ~Transfer() { release_attempt(); }
};

class Network::Impl {
 public:
  explicit Impl(NetworkSettings settings) : settings_(std::move(settings)) {}

  Expected<void> start() {
    multi_ = curl_multi_init();
    if (multi_ == nullptr) return fail("connection", "curl_multi_init failed");
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    thread_ = std::thread([this] { run(); });
    return ok();
  }

  ~Impl() {
    stopping_.store(true);
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    curl_multi_cleanup(multi_);
  }

  void submit(std::unique_ptr<Transfer> transfer) {
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
  }

  void reset() {
    if (settings_.routes) settings_.routes->clear();
  }

 private:
  void run() {
    base::set_current_thread_name("tavrin-network");
    while (!stopping_.load()) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      {
        std::lock_guard lock(queue_mutex_);
        fresh.swap(queue_);
      }
      for (auto& t : fresh) begin(std::move(t));
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        finished(msg->easy_handle, msg->data.result);
      }
      watch_stalls();
      // The stall watch looks at least ten times a second.
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    // Shutdown answers every send still pending.
    std::deque<std::unique_ptr<Transfer>> fresh;
    {
      std::lock_guard lock(queue_mutex_);
      fresh.swap(queue_);
    }
    for (auto& t : fresh) answer(std::move(t), tl::unexpected(error_of(TransportErrorKind::connection)));
    while (!active_.empty()) {
      auto t = std::move(active_.front());
      active_.pop_front();
      curl_multi_remove_handle(multi_, t->easy);
      answer(std::move(t), tl::unexpected(error_of(TransportErrorKind::connection)));
    }
  }

  static void answer(std::unique_ptr<Transfer> t, SendResult result) {
    t->release_attempt();
    auto done = std::move(t->done);
    t.reset();
    done(std::move(result));
  }

  void begin(std::unique_ptr<Transfer> t) {
    // The whole-attempt limit less the time passed; none left fails at once
    // (libcurl would read a zero limit as no limit at all).
    std::optional<std::chrono::milliseconds> limit_left;
    if (t->total_limit) {
      const auto left = *t->total_limit - (Clock::now() - t->start);
      const auto left_ms = std::chrono::ceil<std::chrono::milliseconds>(left);
      if (left_ms.count() <= 0) {
        answer(std::move(t), tl::unexpected(error_of(TransportErrorKind::timed_out)));
        return;
      }
      if (*t->total_limit != std::chrono::nanoseconds::max()) limit_left = left_ms;
    }
    t->route = settings_.routes ? settings_.routes->current_route(t->origin)
                                : std::make_shared<const TransportRoute>();
    if (t->route->unusable) {
      settings_.routes->fail_over(t->origin, t->route);
      answer(std::move(t), tl::unexpected(error_of(TransportErrorKind::connection)));
      return;
    }
    if (!configure(*t, limit_left)) {
      answer(std::move(t), tl::unexpected(error_of(TransportErrorKind::connection)));
      return;
    }
    t->progress_mark = Clock::now();
    curl_multi_add_handle(multi_, t->easy);
    active_.push_back(std::move(t));
  }

  bool configure(Transfer& t, std::optional<std::chrono::milliseconds> limit_left) {
    t.easy = curl_easy_init();
    if (t.easy == nullptr) return false;
    t.head = {};
    t.head_done = false;
    t.body.clear();
    t.over_bound = false;
    t.stalled = false;
    t.upload_offset = 0;
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(settings_.connect_timeout.count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.idle_connection_age.count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 20L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 20L);
    curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // An empty proxy text turns every proxy off, the environment's included.
    curl_easy_setopt(e, CURLOPT_PROXY, t.route->proxy_url.c_str());
    if (limit_left) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limit_left->count()));
    for (const auto& entry : settings_.resolve) {
      t.resolve_list = curl_slist_append(t.resolve_list, entry.c_str());
    }
    if (t.resolve_list != nullptr) curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve_list);

    // The request's headers exactly: libcurl's own defaults that the request
    // does not set are taken out ("Accept", "Expect"); an empty value is sent
    // as an empty value (libcurl's "Name;" form).
    bool has_accept = false;
    for (const auto& h : t.wire) {
      if (header_names_equal(h.name, "accept")) has_accept = true;
      const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    if (!has_accept) t.header_list = curl_slist_append(t.header_list, "Accept:");
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list);

    const auto method = method_text(t.request.method);
    if (t.request.body) {
      const auto size = static_cast<curl_off_t>(t.request.body->size());
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      if (t.request.body->size() > kFramedBodyThreshold) {
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &Impl::on_read);
        curl_easy_setopt(e, CURLOPT_READDATA, &t);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, size);
      } else {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, size);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body->data());
      }
      if (t.request.method != HttpMethod::post) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
      }
    } else if (t.request.method != HttpMethod::get) {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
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
    if (t == nullptr || !impl->settings_.trust) return CURLE_SSL_CERTPROBLEM;
    if (!impl->settings_.trust->attach(ssl_ctx, t->host)) return CURLE_SSL_CERTPROBLEM;
    return CURLE_OK;
  }

  static std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* t = static_cast<Transfer*>(data);
    const auto& body = *t->request.body;
    const std::size_t n = std::min({size * count, kFrameSize, body.size() - t->upload_offset});
    std::copy_n(body.data() + t->upload_offset, n, buffer);
    t->upload_offset += n;
    // Taking a frame is progress.
    t->progress_mark = Clock::now();
    return n;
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
        t->head.status = static_cast<std::uint16_t>(std::stoi(std::string(line.substr(space + 1, 3))));
      }
    } else if (line.empty()) {
      if (t->head.status >= 200) {
        t->head_done = true;
        t->progress_mark = Clock::now();
      }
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
    t->progress_mark = Clock::now();
    if (t->bound.kind != BoundKind::unbounded && t->body.size() + n > t->bound.limit) {
      // The rest of the body is not read: returning short ends the transfer.
      t->over_bound = true;
      return 0;
    }
    t->body.insert(t->body.end(), buffer, buffer + n);
    return n;
  }

  void watch_stalls() {
    const auto now = Clock::now();
    for (auto it = active_.begin(); it != active_.end();) {
      Transfer& t = **it;
      if (t.stall != std::chrono::nanoseconds::max() && now - t.progress_mark >= t.stall) {
        auto owned = std::move(*it);
        it = active_.erase(it);
        curl_multi_remove_handle(multi_, owned->easy);
        answer(std::move(owned), tl::unexpected(error_of(TransportErrorKind::timed_out)));
      } else {
        ++it;
      }
    }
  }

  static AttemptFailure classify(CURL* easy, CURLcode code, bool* connect_failure) {
    curl_off_t connect_time = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    long proxy_code = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_code);
    const bool connected = connect_time > 0 && (proxy_code == 0 || proxy_code == 200);
    *connect_failure = false;
    switch (code) {
      case CURLE_PEER_FAILED_VERIFICATION:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_CERTPROBLEM:
        *connect_failure = true;
        return AttemptFailure::certificate_rejected;
      case CURLE_OPERATION_TIMEDOUT:
        *connect_failure = !connected;
        return AttemptFailure::timed_out;
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_PROXY:
      case CURLE_SSL_CONNECT_ERROR:
        *connect_failure = true;
        return AttemptFailure::connection;
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_GOT_NOTHING:
      case CURLE_HTTP2:
      case CURLE_HTTP2_STREAM:
      case CURLE_PARTIAL_FILE:
        if (!connected) {
          *connect_failure = true;
          return AttemptFailure::connection;
        }
        return AttemptFailure::request_failed;
      default:
        *connect_failure = !connected;
        return AttemptFailure::connection;
    }
  }

  void finished(CURL* easy, CURLcode code) {
    auto it = std::find_if(active_.begin(), active_.end(),
                           [easy](const auto& t) { return t->easy == easy; });
    TAVRIN_CHECK(it != active_.end());
    auto t = std::move(*it);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);

    if (t->over_bound) {
      if (settings_.over_bound_report) settings_.over_bound_report(t->bound.label, t->bound);
      HttpAnswer whole{std::move(t->head), std::nullopt};
      answer(std::move(t), std::move(whole));
      return;
    }
    if (code == CURLE_OK) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      t->head.status = static_cast<std::uint16_t>(status);
      HttpAnswer whole{std::move(t->head), std::move(t->body)};
      answer(std::move(t), std::move(whole));
      return;
    }
    if (t->head_done) {
      // The body failed after the head came: no replay.
      const auto kind = code == CURLE_OPERATION_TIMEDOUT ? TransportErrorKind::timed_out
                                                         : TransportErrorKind::connection;
      answer(std::move(t), tl::unexpected(error_of(kind)));
      return;
    }
    bool connect_failure = false;
    const AttemptFailure failure = classify(easy, code, &connect_failure);
    if (connect_failure && settings_.routes) settings_.routes->fail_over(t->origin, t->route);
    if (failure == AttemptFailure::request_failed && t->request.replayable && !t->replayed) {
      t->replayed = true;
      t->release_attempt();
      begin(std::move(t));
      return;
    }
    const auto kind = failure == AttemptFailure::timed_out ? TransportErrorKind::timed_out
                                                           : TransportErrorKind::connection;
    answer(std::move(t), tl::unexpected(error_of(kind)));
  }

  NetworkSettings settings_;
  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex queue_mutex_;
  std::deque<std::unique_ptr<Transfer>> queue_;
  std::list<std::unique_ptr<Transfer>> active_;  // the transport thread's own
};

Expected<std::unique_ptr<Network>> Network::create(NetworkSettings settings) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail("connection", "curl_global_init failed");
  auto impl = std::make_unique<Impl>(std::move(settings));
  TAVRIN_TRY(impl->start());
  return std::unique_ptr<Network>(new Network(std::move(impl)));
}

Network::Network(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Network::~Network() = default;

void Network::send(HttpRequest request, BodyBound bound, SendDone done) {
  send_with_stall(std::move(request), bound, 60.0, std::move(done));
}

void Network::send_with_stall(HttpRequest request, BodyBound bound, double stall_seconds,
                              SendDone done) {
  auto t = std::make_unique<Transfer>();
  // Conversion: a request that cannot be sent never reaches the network.
  auto wire = wire_headers(request.headers);
  auto origin = origin_key_of(request.url);
  CurlUrl parsed;
  if (!wire || !origin ||
      curl_url_set(parsed.handle, CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
    done(tl::unexpected(error_of(TransportErrorKind::invalid_request)));
    return;
  }
  t->host = parsed.part(CURLUPART_HOST).value_or("");
  // An IPv6 host comes in brackets; the certificate check wants the address.
  if (t->host.size() > 2 && t->host.front() == '[') t->host = t->host.substr(1, t->host.size() - 2);
  t->wire = std::move(*wire);
  t->origin = std::move(*origin);
  t->stall = seconds_to_duration(stall_seconds);
  if (request.timeout_seconds) t->total_limit = seconds_to_duration(*request.timeout_seconds);
  t->bound = bound;
  t->request = std::move(request);
  t->start = Clock::now();
  t->done = std::move(done);
  impl_->submit(std::move(t));
}

void Network::reset() { impl_->reset(); }

}  // namespace tavrin::client_protocol
