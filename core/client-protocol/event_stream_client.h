#pragma once

// `StreamClient` keeps the account event stream open for one account: a
// long-lived GET of "/api/events" ("Accept: text/event-stream") on the API
// origin, authorized through the request authorizer. It holds the event
// stream machine under its lock, applies every input with one jitter factor
// drawn for it, and carries out the machine's effects at once under the same
// lock hold: it starts and aborts the connection task, the stream
// authorization task and the timer tasks, and hands what the stream brought
// (the stream opened, account answers, other events) to its owner.
//
// Every item handed to the owner holds shares of the client's `StreamBudget`
// until the owner drops it: 1024 plus the item's size. The connection task
// reads no further chunk while more than 4,194,304 shares are held, so an
// owner that falls behind holds the stream back instead of growing memory.
//
// The client is shared between its owner and its tasks; its tasks run in the
// task set handed to the creator, and dropping that set aborts them. Any
// thread may call every member. The stream id is a credential of the stream:
// it is never logged.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/base/expected.h"
#include "core/client-protocol/account_answer.h"
#include "core/client-protocol/event_stream_machine.h"
#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/random_source.h"
#include "core/runtime/async.h"
#include "core/runtime/channel.h"
#include "core/runtime/runtime.h"
#include "core/runtime/task_set.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {

class StreamBudget;

// A holding of shares of a budget, given back when dropped. Move-only.
class StreamShare {
 public:
  StreamShare() = default;
  StreamShare(StreamShare&& other) noexcept;
  StreamShare& operator=(StreamShare&& other) noexcept;
  StreamShare(const StreamShare&) = delete;
  StreamShare& operator=(const StreamShare&) = delete;
  ~StreamShare();

  [[nodiscard]] std::size_t shares() const { return shares_; }
  // The budget the shares were taken from (none for an empty holding).
  [[nodiscard]] const std::shared_ptr<StreamBudget>& budget() const { return budget_; }

 private:
  friend class StreamBudget;
  StreamShare(std::shared_ptr<StreamBudget> budget, std::size_t shares)
      : budget_(std::move(budget)), shares_(shares) {}
  std::shared_ptr<StreamBudget> budget_;
  std::size_t shares_ = 0;
};

// A count of held shares published on a watch, so that a producer can wait
// until its consumers gave enough back. Any thread.
class StreamBudget : public std::enable_shared_from_this<StreamBudget> {
 public:
  static constexpr std::size_t kStandardShare = 1024;

  [[nodiscard]] static std::shared_ptr<StreamBudget> create();

  // Adds `shares` to the held count and wakes the watchers; a sum that does
  // not fit a machine word is a broken invariant.
  [[nodiscard]] StreamShare take(std::size_t shares);
  [[nodiscard]] std::size_t held() const;
  [[nodiscard]] runtime::WatchReceiver<std::size_t> watch() const;

  // Use `create`.
  StreamBudget();

 private:
  friend class StreamShare;
  void give_back(std::size_t shares);

  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  runtime::WatchSender<std::size_t> sender_;
};

// What the stream hands its owner.
struct StreamOpened {
  std::uint64_t generation = 0;
};
struct StreamEventItem {
  std::string name;
  std::string data;
};
struct StreamItem {
  std::variant<StreamOpened, AccountAnswer, StreamEventItem> value;
  StreamShare share;
};

// The request authorizer's two sends as the stream uses them: each adds the
// login session's authorization. A failure's detail is not looked at.
class StreamAuthorizer {
 public:
  virtual ~StreamAuthorizer() = default;
  [[nodiscard]] virtual runtime::Async<Expected<HttpAnswer>> send(HttpRequest request,
                                                                  BodyBound bound) = 0;
  [[nodiscard]] virtual runtime::Async<Expected<StreamingAnswer>> send_streaming(
      HttpRequest request) = 0;
};

// The two sends straight over an HTTP transport, adding nothing.
// TODO: the account's request authorizer implements `StreamAuthorizer` with
// the bearer authorization and the user-confirmation answer; this one serves
// until then and in tests.
class TransportStreamAuthorizer final : public StreamAuthorizer {
 public:
  explicit TransportStreamAuthorizer(std::shared_ptr<HttpTransport> transport)
      : transport_(std::move(transport)) {}
  runtime::Async<Expected<HttpAnswer>> send(HttpRequest request, BodyBound bound) override;
  runtime::Async<Expected<StreamingAnswer>> send_streaming(HttpRequest request) override;

 private:
  std::shared_ptr<HttpTransport> transport_;
};

// The current API origin ("https://api.example", no trailing path).
class OriginSource {
 public:
  virtual ~OriginSource() = default;
  [[nodiscard]] virtual std::string api_origin() = 0;
};

class StreamClient : public std::enable_shared_from_this<StreamClient> {
 public:
  // The most shares the owner may hold before the stream is held back.
  static constexpr std::size_t kSizeLimit = 4'194'304;
  // The bound of the authorization answer.
  static constexpr std::uint64_t kAuthorizationBodyLimit = 65'536;

  struct Created {
    std::shared_ptr<StreamClient> client;
    runtime::TaskSet tasks;  // the client's tasks; dropping it aborts them
  };

  // A closed client; its tasks run on `runtime`.
  [[nodiscard]] static Created create(runtime::RuntimeHandle runtime,
                                      std::shared_ptr<StreamAuthorizer> authorizer,
                                      std::shared_ptr<OriginSource> origin,
                                      std::shared_ptr<RandomSource> random,
                                      runtime::UnboundedSender<StreamItem> owner);

  // Applies one input (`Open`, `Reopen`, `Resume`, ...) under the lock.
  void submit(StreamInput input);
  // Collects finished tasks, then submits `Close`.
  void close();
  // Collects finished tasks, then submits `Resume`.
  void submit_resume();

  [[nodiscard]] bool is_live() const;
  // The current connection's generation while the stream is live.
  [[nodiscard]] std::optional<std::uint64_t> live_generation() const;
  [[nodiscard]] const std::shared_ptr<StreamBudget>& budget() const { return budget_; }

  struct Private;
  StreamClient(const Private&, runtime::RuntimeHandle runtime, runtime::WeakTaskSet tasks,
               std::shared_ptr<StreamAuthorizer> authorizer, std::shared_ptr<OriginSource> origin,
               std::shared_ptr<RandomSource> random, runtime::UnboundedSender<StreamItem> owner);

 private:
  struct Timer {
    std::uint64_t token = 0;
    std::optional<runtime::AbortHandle> task;
  };

  void apply_effects_locked(std::vector<StreamEffect> effects);
  void step_locked(StreamInput input);
  std::optional<runtime::AbortHandle> spawn_locked(runtime::Async<void> work);
  void deliver_locked(std::variant<StreamOpened, AccountAnswer, StreamEventItem> value,
                      std::size_t size);

  static runtime::Async<void> connection_task(std::shared_ptr<StreamClient> client,
                                              std::uint64_t generation);
  static runtime::Async<void> authorization_task(std::shared_ptr<StreamClient> client,
                                                 std::string stream_id, std::uint64_t generation);
  static runtime::Async<void> timer_task(std::shared_ptr<StreamClient> client, double delay,
                                         StreamTimer kind, std::uint64_t token);

  const runtime::RuntimeHandle runtime_;
  const runtime::WeakTaskSet tasks_;
  const std::shared_ptr<StreamAuthorizer> authorizer_;
  const std::shared_ptr<OriginSource> origin_;
  const std::shared_ptr<RandomSource> random_;
  const runtime::UnboundedSender<StreamItem> owner_;
  const std::shared_ptr<StreamBudget> budget_;
  const std::size_t size_limit_ = kSizeLimit;

  mutable std::mutex mutex_;
  EventStreamMachine machine_;                    // guarded by mutex_
  std::map<StreamTimer, Timer> timers_;           // guarded by mutex_
  std::optional<runtime::AbortHandle> connection_task_;     // guarded by mutex_
  std::optional<runtime::AbortHandle> authorization_task_;  // guarded by mutex_
  std::uint64_t timer_counter_ = 0;               // guarded by mutex_
};

// The stream authorization's outcome: the seconds until the stream id
// expires, when the answer is a 200 whose bounded body is a JSON object with a
// number "expires_in" of 0 or more (a negative zero read as 0); otherwise
// nothing.
[[nodiscard]] std::optional<double> authorization_expiry(const Expected<HttpAnswer>& answer);

// A timer's delay in seconds as a duration: below 2^-31 s zero; negative, not
// a number or 2^64 s and more: nothing (the timer never fires); otherwise
// saturated at the largest duration.
[[nodiscard]] std::optional<runtime::Clock::duration> stream_timer_delay(double seconds);

}  // namespace tavrin::client_protocol
