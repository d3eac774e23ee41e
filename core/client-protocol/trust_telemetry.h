#pragma once

// Network-trust telemetry: certificate and pin refusals, refused hosts of
// server-given URLs, answers past their size bound, and the endpoint
// resolver's boot state and rejections, as events on the telemetry queue.
// Because such refusals can repeat on every connection, the first three kinds
// are throttled per key in windows of 60 s with counts of what was held back;
// a rejection report goes out at most once a minute per reason and origin.
//
// Any thread. Lock order: this object's lock, then the queue's lock.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/client-protocol/host_admission.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/telemetry.h"

namespace tavrin::client_protocol {

// The server trust failure words, by number.
enum class TrustFailure : std::uint8_t {
  certificate_bad_date = 0,
  certificate_not_yet_valid = 1,
  certificate_unknown_root = 2,
  certificate_untrusted = 3,
  trust_evaluation_failed = 4,
  pin_mismatch = 5,
};
[[nodiscard]] std::string_view trust_failure_word(TrustFailure failure);

enum class RejectionReason : std::uint8_t { size = 0, format = 1, signature = 2, serial = 3 };
enum class RejectionOrigin : std::uint8_t { refresh = 0, stored = 1 };

inline constexpr std::size_t kThrottleCapacity = 32;
inline constexpr std::chrono::seconds kThrottleWindow{60};

// Per-key throttle of at most 32 keys, oldest first. `note` answers the
// (key, count) pairs to report now, in order.
template <class Key>
class EventThrottle {
 public:
  std::vector<std::pair<Key, std::uint32_t>> note(const Key& key, std::chrono::nanoseconds now);
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    Key key;
    std::chrono::nanoseconds time;
    std::uint32_t held_back = 0;
  };
  std::deque<Entry> entries_;
};

// Boot record of the endpoint resolver.
struct EndpointResolverBoot {
  bool build_address = false;  // the build's own address is in use, no document
  bool stored = false;         // the document in use came from device storage
  std::uint64_t serial = 0;
};

class NetworkTrustTelemetry {
 public:
  explicit NetworkTrustTelemetry(std::shared_ptr<Telemetry> telemetry);

  NetworkTrustTelemetry(const NetworkTrustTelemetry&) = delete;
  NetworkTrustTelemetry& operator=(const NetworkTrustTelemetry&) = delete;

  // "tls_trust_failure" {host (lower-cased), error, count}, throttled.
  void tls_trust_failure(std::string_view host, TrustFailure failure);
  // "server_host_rejected" {field, host (empty without one), count}, throttled.
  void server_host_rejected(ServerField field, const std::optional<std::string>& host);
  // "response_over_bound" {count, request, bound_bytes (only when the bound
  // names its limit)}, throttled.
  void response_over_bound(std::string_view label, const BodyBound& bound);
  // "endpoint_resolver_state" {kind "rejected", reason, origin}, at most once
  // per 60 s per (reason, origin).
  void endpoint_resolver_rejected(RejectionReason reason, RejectionOrigin origin);

  [[nodiscard]] const std::shared_ptr<Telemetry>& telemetry() const { return telemetry_; }

 private:
  using HostKey = std::pair<ServerField, std::string>;
  using TrustKey = std::pair<std::string, TrustFailure>;
  using BoundKey = std::pair<std::string, std::optional<std::uint64_t>>;

  std::shared_ptr<Telemetry> telemetry_;
  std::mutex mutex_;
  EventThrottle<HostKey> host_rejections_;
  EventThrottle<TrustKey> trust_failures_;
  EventThrottle<BoundKey> over_bound_;
  std::map<std::pair<RejectionReason, RejectionOrigin>, std::int64_t> last_rejection_ms_;
};

// "endpoint_resolver_state" {kind "boot", mode, source, serial}, unthrottled.
void endpoint_resolver_boot(Telemetry& telemetry, const EndpointResolverBoot& boot);

// Why the endpoint resolution is refreshed before its time.
enum class ForcedRefreshCause : std::uint8_t { transport = 0, host_rejected = 1 };
// "endpoint_resolver_state" {kind "forced_refresh", cause "transport" or
// "host_rejected"}, unthrottled, stamped with the queue's elapsed seconds.
void record_forced_refresh(Telemetry& telemetry, ForcedRefreshCause cause);

template <class Key>
std::vector<std::pair<Key, std::uint32_t>> EventThrottle<Key>::note(const Key& key,
                                                                    std::chrono::nanoseconds now) {
  std::vector<std::pair<Key, std::uint32_t>> report;
  // Entries with nothing held back leave after a quiet window; entries with a
  // held-back count (and entries stamped after now) stay.
  std::erase_if(entries_, [now](const Entry& e) {
    return e.held_back == 0 && now - e.time >= kThrottleWindow;
  });
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!(it->key == key)) continue;
    if (now - it->time < kThrottleWindow) {
      if (it->held_back != UINT32_MAX) ++it->held_back;
      return report;
    }
    const std::uint32_t count = it->held_back == UINT32_MAX ? UINT32_MAX : it->held_back + 1;
    entries_.erase(it);
    report.emplace_back(key, count);
    entries_.push_back(Entry{key, now, 0});
    return report;
  }
  if (entries_.size() >= kThrottleCapacity) {
    Entry oldest = std::move(entries_.front());
    entries_.pop_front();
    if (oldest.held_back > 0) report.emplace_back(std::move(oldest.key), oldest.held_back);
  }
  report.emplace_back(key, 1);
  entries_.push_back(Entry{key, now, 0});
  return report;
}

}  // namespace tavrin::client_protocol
