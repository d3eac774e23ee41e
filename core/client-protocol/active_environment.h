#pragma once

// The active backend environment: the environment record in force, published
// through a watch channel of shared, immutable records. A record answers three
// questions: which API origin requests go to, whether a URL may be contacted
// at all, and which pinned trust a host must present. Holders compare records
// by identity (the same shared object), so a newly published record with equal
// contents is a change and a republication of the same record is not.
//
// `admit`, `admit_server_url` and `watch` hand out an `EnvironmentWatch` that
// notes the record the answer was taken from, so a later change is seen even
// when it lands between the admission and the wait.
//
// `changed` waits until the published record is another one than the record
// its watch noted; a change published before the wait began ends it at once.
// When the publisher is gone the environment can no longer change, and the
// wait never completes: callers race it against their own work (it honours
// cancellation, so an abort still ends it).
//
// Refusal is not an error: the admission calls answer nothing. Only the
// server-field calls report a refusal ("server_host_rejected" with the field
// and, when it can be derived, the host).
//
// Any thread may read or publish; the watch's own locks are held only for the
// read or the swap.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/client-protocol/endpoints_document.h"
#include "core/client-protocol/host_admission.h"
#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

using runtime::Async;

class NetworkTrustTelemetry;

// One backend environment.
struct EnvironmentRecord {
  // "https://" and the origin host, no port, no path.
  std::string api_origin;
  // The environment's entry of the endpoints document: its origin host,
  // pinned trust, exact hosts and host suffixes with their ports and pin
  // flags. The open entry (the default) admits every http, https, ws and wss
  // URL with a host and pins nothing.
  EnvironmentEndpoints endpoints = EnvironmentEndpoints::open();

  // The record of a listed entry: its API origin and its host admission.
  [[nodiscard]] static EnvironmentRecord of(EnvironmentEndpoints entry);
};

using SharedEnvironmentRecord = std::shared_ptr<const EnvironmentRecord>;

// A receiver of the published record together with the record it noted when
// it was made.
struct EnvironmentWatch {
  runtime::WatchReceiver<SharedEnvironmentRecord> receiver;
  SharedEnvironmentRecord noted;
};

class ActiveEnvironment {
 public:
  // The fixed form: one record that never changes. Records the resolver's
  // "boot" event with mode "build_address" when `telemetry` is given.
  static std::shared_ptr<ActiveEnvironment> fixed(
      SharedEnvironmentRecord record, std::shared_ptr<NetworkTrustTelemetry> telemetry = nullptr);

  // The record in force now.
  [[nodiscard]] SharedEnvironmentRecord current() const;
  // A copy of the API origin of the record in force.
  [[nodiscard]] std::string api_origin() const;
  // A watch that notes the record in force now.
  [[nodiscard]] EnvironmentWatch watch() const;
  // How many times another record was published (0 for the fixed form).
  [[nodiscard]] std::uint64_t generation() const;

  // A watch noting the record in force when that record admits `url`
  // (`admit_url`); nothing, and no report, otherwise.
  [[nodiscard]] std::optional<EnvironmentWatch> admit(std::string_view url) const;
  // As `admit` for a URL taken from a server answer's field: a livekit_url on
  // a pinned host is refused too, and a refusal is reported.
  [[nodiscard]] std::optional<EnvironmentWatch> admit_server_url(ServerField field,
                                                                 std::string_view url) const;
  // The admitted URL (its text unchanged, its host lower-cased) of a server
  // field, with the same refusals and reports as `admit_server_url`.
  [[nodiscard]] std::optional<AdmittedUrl> url_for(ServerField field, std::string_view url) const;
  // The pins a connection to `host` must end at, or null when the record in
  // force does not pin it.
  [[nodiscard]] SharedPins pins_for_host(std::string_view host) const;

  // Causes of a forced refresh.
  static constexpr std::uint8_t kRefreshTransport = 0;
  static constexpr std::uint8_t kRefreshHostRejected = 1;
  // Records "endpoint_resolver_state" {kind "forced_refresh", cause}
  // ("transport" for 0, "host_rejected" otherwise) when a telemetry sink is
  // given, then asks the holder of the environment document for a refresh
  // when one is attached. Never fails.
  void force_refresh(std::uint8_t cause) const;
  // Attaches the refresh request of the environment document's holder (the
  // resolved form); the fixed form has none.
  void set_refresh_request(std::function<void()> request);

  // Publishes `record` as the record in force. A record identical to the one
  // in force changes nothing and wakes nobody.
  // TODO: called by the endpoint resolver when a stored or fetched document
  // is committed, once the resolver is built.
  void publish(SharedEnvironmentRecord record);

  // See the header comment. The watch is consumed: pass a named one (GCC 12
  // destroys a temporary argument inside a co_await twice, see async.h).
  static Async<void> changed(EnvironmentWatch watch);

  ActiveEnvironment(SharedEnvironmentRecord record,
                    std::shared_ptr<NetworkTrustTelemetry> telemetry);

 private:
  runtime::WatchSender<SharedEnvironmentRecord> sender_;
  std::shared_ptr<NetworkTrustTelemetry> telemetry_;
  std::atomic<std::uint64_t> generation_{0};
  mutable std::mutex refresh_mutex_;
  std::function<void()> refresh_request_;  // guarded by refresh_mutex_
};

// The server trust's source of pins: the pins of the record in force at each
// handshake (see `ServerTrustPorts::pins_for_host`).
[[nodiscard]] std::function<SharedPins(std::string_view host)> pins_source(
    std::shared_ptr<ActiveEnvironment> environment);

}  // namespace tavrin::client_protocol
