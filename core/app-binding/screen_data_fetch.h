#pragma once

// The binding's side of a screen-data load: the port through which the kernel
// starts and cancels fetches, the exchange with entity tags ("If-None-Match",
// "ETag", 304), the "Screen-Data-Device-Copy" reading, the four answer cases,
// one log line per fetch, the table of fetches in flight, and the numbered
// waits of the app core's screen-data code.
//
// `start`, `cancel` and the answer jobs run on the UI thread; fetch tasks run
// on the binding runtime and convert their answer on its blocking pool. The
// fetch task never touches `Flights`: only UI-thread code and the final drop
// do. Dropping the account transport drops its flights, which aborts every
// fetch still in flight; an aborted fetch posts nothing.
//
// Log lines: "screen_data unsent kind={kind} code={code}" and
// "screen_data answer kind={kind} result=..." (fresh, not_modified,
// rejected code= status=, failed code= [status=]).

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/owner_thread.h"
#include "core/app-binding/kernel_delivery.h"
#include "core/app-binding/log_sink.h"
#include "core/app-binding/screen_data_answer.h"
#include "core/app-binding/tasks.h"
#include "core/client-protocol/api_transport.h"
#include "core/client-protocol/url_paths.h"
#include "core/runtime/oneshot.h"

namespace tavrin::app_binding {

struct ScreenDataRequest {
  std::string kind;  // for log lines only
  // Below the account API origin; "/"-separated, each segment canonically
  // percent-encoded.
  std::string path;
  client_protocol::QueryPairs parameters;
  std::string language;  // always sent as "X-Tavrin-Language"
  std::optional<std::string> entity_tag;  // sent as "If-None-Match"
};

class ScreenDataTransport {
 public:
  virtual ~ScreenDataTransport() = default;
  // The answer arrives later, on the UI thread, unless the fetch is
  // cancelled, the transport is dropped first, or the kernel is closed.
  virtual void start(std::uint64_t key, ScreenDataRequest request) = 0;
  virtual void cancel(std::uint64_t key) = 0;
};

// The fetches in flight: (key, abort handle) entries, unordered; removal takes
// the first match. Dropping the table aborts every task left in it.
class Flights {
 public:
  Flights() = default;
  Flights(const Flights&) = delete;
  Flights& operator=(const Flights&) = delete;
  ~Flights();

  void insert(std::uint64_t key, runtime::AbortHandle task);
  std::optional<runtime::AbortHandle> remove(std::uint64_t key);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, runtime::AbortHandle>> entries_;  // guarded by mutex_
};

// Posts the kernel `Failed` with the code and no status for a request that
// was never sent, after its log line.
void answer_unsent(const KernelDelivery& delivery, LogSink& log, std::uint64_t key,
                   const std::string& kind, const std::string& code);

// In place while no account is signed in: every start is unsent with code
// "transport"; cancel does nothing.
class NoAccountScreenDataTransport final : public ScreenDataTransport {
 public:
  NoAccountScreenDataTransport(KernelDelivery delivery, std::shared_ptr<LogSink> log)
      : delivery_(std::move(delivery)), log_(std::move(log)) {}
  void start(std::uint64_t key, ScreenDataRequest request) override;
  void cancel(std::uint64_t) override {}

 private:
  KernelDelivery delivery_;
  std::shared_ptr<LogSink> log_;
};

// Owner: the UI thread (start, cancel and its drop).
class AccountScreenDataTransport final : public ScreenDataTransport {
 public:
  AccountScreenDataTransport(std::weak_ptr<client_protocol::ApiTransport> account, Tasks tasks,
                             KernelDelivery delivery, std::shared_ptr<LogSink> log);
  ~AccountScreenDataTransport() override;
  void start(std::uint64_t key, ScreenDataRequest request) override;
  void cancel(std::uint64_t key) override;

  [[nodiscard]] std::size_t in_flight() const { return flights_->size(); }

 private:
  std::weak_ptr<client_protocol::ApiTransport> account_;
  Tasks tasks_;
  KernelDelivery delivery_;
  std::shared_ptr<LogSink> log_;
  std::shared_ptr<Flights> flights_;  // the only strong reference
  base::OwnerThread owner_{"AccountScreenDataTransport"};
};

// The answer of a received exchange as the fetch reads it, converted into the
// kernel's answer (with its log line) on the blocking pool. Exposed for tests.
[[nodiscard]] ScreenDataAnswer convert_screen_data_answer(
    const std::string& kind, bool sent_entity_tag,
    Expected<client_protocol::HttpAnswer, client_protocol::ApiError> outcome, LogSink& log);

// Numbered waiters of the app core's screen-data code: each waiter holds the
// receiving end of a one-shot cell; completers take the sender out by number.
template <class T>
class ScreenDataWaits : public std::enable_shared_from_this<ScreenDataWaits<T>> {
 public:
  struct Waiter {
    std::shared_ptr<ScreenDataWaits> table;
    std::uint64_t number = 0;
    runtime::OneshotReceiver<T> receiver;
  };

  Waiter add() {
    auto [sender, receiver] = runtime::oneshot<T>();
    std::optional<runtime::OneshotSender<T>> replaced;
    std::uint64_t number = 0;
    {
      std::lock_guard lock(mutex_);
      number = next_++;
      auto [at, inserted] = senders_.try_emplace(number, std::move(sender));
      if (!inserted) {
        // A sender already under the number is dropped, closing its cell.
        replaced.emplace(std::move(at->second));
        at->second = std::move(sender);
      }
    }
    return Waiter{this->shared_from_this(), number, std::move(receiver)};
  }

  std::optional<runtime::OneshotSender<T>> remove(std::uint64_t number) {
    std::lock_guard lock(mutex_);
    auto at = senders_.find(number);
    if (at == senders_.end()) return std::nullopt;
    std::optional<runtime::OneshotSender<T>> sender(std::move(at->second));
    senders_.erase(at);
    return sender;
  }

  [[nodiscard]] bool contains(std::uint64_t number) const {
    std::lock_guard lock(mutex_);
    return senders_.count(number) != 0;
  }

 private:
  mutable std::mutex mutex_;
  std::uint64_t next_ = 0;                                    // guarded by mutex_
  std::map<std::uint64_t, runtime::OneshotSender<T>> senders_;  // guarded by mutex_
};

}  // namespace tavrin::app_binding
