#pragma once

// The active backend environment: the environment record in force, published
// through a watch channel of shared, immutable records. Holders compare
// records by identity (the same shared object), so a newly published record
// with equal contents is a change and a republication of the same record is
// not.
//
// `changed` waits until the published record is another one than the record
// its watch noted; a change published before the wait began ends it at once.
// When the publisher is gone the environment can no longer change, and the
// wait never completes: callers race it against their own work (it honours
// cancellation, so an abort still ends it).
//
// Any thread may read or publish; the watch's own locks are held only for the
// read or the swap.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/runtime/async.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

using runtime::Async;

// One backend environment.
// TODO: add the host admission (origin host, pinned trust, exact hosts and
// host suffixes with their ports and pin flags) once the environment host
// admission joins the active environment; until then a record admits nothing
// by itself and carries only its API origin.
struct EnvironmentRecord {
  // "https://" and the origin host, no port, no path.
  std::string api_origin;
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
  // The fixed form: one record that never changes.
  static std::shared_ptr<ActiveEnvironment> fixed(SharedEnvironmentRecord record);

  // The record in force now.
  [[nodiscard]] SharedEnvironmentRecord current() const;
  // A watch that notes the record in force now.
  [[nodiscard]] EnvironmentWatch watch() const;
  // How many times another record was published (0 for the fixed form).
  [[nodiscard]] std::uint64_t generation() const;

  // Publishes `record` as the record in force. A record identical to the one
  // in force changes nothing and wakes nobody.
  // TODO: called by the endpoint resolver when a stored or fetched document
  // is committed, once the resolver is built.
  void publish(SharedEnvironmentRecord record);

  // See the header comment. The watch is consumed: pass a named one (GCC 12
  // destroys a temporary argument inside a co_await twice, see async.h).
  static Async<void> changed(EnvironmentWatch watch);

  explicit ActiveEnvironment(SharedEnvironmentRecord record);

 private:
  runtime::WatchSender<SharedEnvironmentRecord> sender_;
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace tavrin::client_protocol
