#pragma once

// libcurl's multi interface driven from an I/O loop of the transport's own
// (`IoLoop`): curl's socket callback arms Asio waits on the sockets it names,
// its timer callback arms one steady timer, and every call into the multi
// handle runs on the loop's one thread. The driver depends on no caller's
// runtime: a transfer carries the clock of the task that started it, for its
// progress marks, and its answers travel back through the runtime kit's
// channels, which any runtime's task may wait on.
//
// A transfer is started with `start`, which hands back the receiving ends of
// its head and body at once; the easy handle is made and added on the strand.
// `cancel` removes a transfer (its receivers then see their senders go);
// `resume` lifts the receive pause that the driver sets while more than
// `kPauseAbove` body bytes wait unread.
//
// curl's own timers (connect timeout, whole-transfer limit) run on real time;
// the stall limits of the transport run on the calling runtime's clock, in the
// tasks.
//
// Owner: the loop's thread. `start`, `cancel`, `resume` and the destructor may
// be called from any thread; the destructor hands the multi handle's clean-up
// to the loop.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/http_request.h"
#include "core/client-protocol/server_trust.h"
#include "core/runtime/channel.h"
#include "core/runtime/clock.h"
#include "core/runtime/oneshot.h"

namespace tavrin::client_protocol::internal {

class IoLoop;

// How an attempt failed, in the order the transport classifies failures.
enum class AttemptFailure : std::uint8_t { connection, certificate_rejected, timed_out, request_failed };

struct AttemptError {
  AttemptFailure failure = AttemptFailure::connection;
  // The failure counts as a connect failure: the origin's route rotates.
  bool connect_failure = false;
};

using HeadOutcome = Expected<AnswerHead, AttemptError>;

// One piece of an answer body, its end, or a failure while reading it.
struct BodyFinished {};
using BodyEvent = std::variant<std::vector<std::uint8_t>, BodyFinished, TransportError>;

// The progress mark of one attempt: the runtime clock's reading (in
// nanoseconds since its epoch) at the last upload frame taken or head
// received. Written on the loop, read by the stall watch.
using ProgressMark = std::shared_ptr<std::atomic<std::int64_t>>;

struct TransferPlan {
  HttpRequest request;          // converted and checked by the caller
  std::vector<Header> wire;     // the request's headers as sent
  std::string host;             // for the certificate check (no brackets)
  std::string origin;           // origin key
  std::string proxy_url;        // empty: no proxy at all
  std::optional<std::chrono::milliseconds> total_limit;  // never zero
  // The clock of the calling task's runtime, for the progress marks.
  std::shared_ptr<runtime::Clock> clock;
  // Opens a new connection instead of reusing a pooled HTTP/1.1 one.
  bool fresh_connection = false;
};

struct TransferLink {
  std::uint64_t id = 0;
  runtime::OneshotReceiver<HeadOutcome> head;
  runtime::UnboundedReceiver<BodyEvent> body;
  ProgressMark progress;
  // Body bytes queued and not yet taken by the reader.
  std::shared_ptr<std::atomic<std::size_t>> queued;
};

struct DriverSettings {
  std::shared_ptr<ServerTrust> trust;
  std::chrono::milliseconds connect_timeout{60'000};
  std::chrono::seconds idle_connection_age{90};
  std::vector<std::string> resolve;
};

class CurlDriver : public std::enable_shared_from_this<CurlDriver> {
 public:
  // Receiving pauses while more than this many body bytes wait unread.
  static constexpr std::size_t kPauseAbove = 1 << 20;

  // The driver keeps `loop` as long as it lives.
  [[nodiscard]] static Expected<std::shared_ptr<CurlDriver>> create(std::shared_ptr<IoLoop> loop,
                                                                     DriverSettings settings);
  ~CurlDriver();
  CurlDriver(const CurlDriver&) = delete;
  CurlDriver& operator=(const CurlDriver&) = delete;

  TransferLink start(TransferPlan plan);
  void cancel(std::uint64_t id);
  void resume(std::uint64_t id);

  // Whether the last answer from `origin` came over HTTP/1.1 (the driver
  // remembers the protocol each origin answered with). Any thread.
  [[nodiscard]] bool origin_answers_http1(const std::string& origin) const;

  // Transfers on the multi handle; for tests. Any thread.
  [[nodiscard]] std::size_t active_transfers() const { return active_count_.load(); }

  struct Impl;

 private:
  explicit CurlDriver(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::atomic<std::size_t> active_count_{0};
};

// The runtime clock's reading as the integer a progress mark holds.
[[nodiscard]] inline std::int64_t mark_of(runtime::Clock::time_point at) {
  return at.time_since_epoch().count();
}

}  // namespace tavrin::client_protocol::internal
