#pragma once

// The definition delivery driver. It starts the definition worker with the
// bundle store, runs the load of stored bundles and hands the kernel its
// first program (the first stored bundle that compiles, else the built-in
// public seed; a public seed that does not compile ends the delivery with
// "initial load failed"). From then on every input (events of the app core
// and the kernel, worker outcomes, backend answers, timers, environment
// samples) is one step of the running delivery state, whose actions the
// driver executes in order through the ports it was given.
//
// Owner: the thread that started it; every input comes there (worker
// outcomes, answers and timers arrive through the owner poster and the
// timer sink). Calling from another thread ends the process. Callbacks hold
// the driver weakly. A step's actions are queued before the first runs; an
// input fed back while actions run (a sample, a port that answers at once)
// queues its actions behind them.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/interpreter/src/runtime/definition_delivery/delivery_state.h"

namespace tavrin::interpreter::delivery {

// What the environment sampler reads for the delivery.
struct EnvironmentReading {
  DemandSample demand;
  std::uint64_t word = 0;
  bool flag = false;
};

struct DeliveryPorts {
  // Hands a compiled program to the kernel, with where it came from.
  std::function<void(std::shared_ptr<const compile::LoadedDefinition>, bundle::BundleSource)> deliver;
  // The delivery could not start: the public seed does not compile.
  std::function<void(const std::string&)> initial_load_failed;
  // Telemetry reports of the delivery (fallbacks, fetches, loads, applications).
  std::function<void(const DeliveryReport&)> report;
  // Runs a task later on the owner thread, each once, in the order posted.
  OutcomePoster owner_poster;
  // Called on the worker thread as it ends.
  std::function<void()> worker_ended;
  // The default sender of backend requests.
  std::shared_ptr<fetcher::RequestSender> requests;
  // Runs a task on the owner thread once the delay has passed.
  std::function<void(Duration, std::function<void()>)> timer_after;
  // The delay of a retry timer from the armed delay and the failed fetch's
  // word and code; none keeps the armed delay.
  std::function<Duration(Duration, std::uint64_t, std::uint32_t)> retry_delay;
  // Monotonic now.
  std::function<Instant()> clock;
  // The kernel's demand and the app core's word and flag.
  std::function<EnvironmentReading()> sample;
  // Status notes for the app core.
  std::function<void()> cold_start_check_finished;
  std::function<void()> screen_launch_marked;
  std::function<void(bool)> account_tier_failed;
};

struct DeliveryStart {
  bundle::BundleStore store;
  std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary;
  compile::VocabularyIdentity identity;
  // The signed-in account, if any, and whether its seed may be opened.
  std::optional<std::string> account;
  bool seed_wanted = false;
  compile::NodeCompiler nodes;
  // The seed id and request body of the seed-key request, when the account seed may be opened.
  std::optional<std::pair<std::string, std::string>> seed_key_request;
  // Nonzero: "X-Client-Platform: windows".
  std::uint8_t platform = 1;
  // The message languages of every compile: the user's language, then "en".
  std::vector<std::string> languages{"en"};
};

class DeliveryDriver;

// How the kernel tells the delivery its moments; it holds the driver weakly,
// so a call after the driver is gone does nothing. The moments that carry a
// demand read the environment sampler themselves. Owner thread only.
class DeliveryListener {
 public:
  explicit DeliveryListener(std::weak_ptr<DeliveryDriver> driver) : driver_(std::move(driver)) {}

  void demand_settled();
  void launch_marked();
  void session_started();
  void wait_released();
  void foreground_returned();
  void background_entered();
  void account_wait_changed(bool wanted, bool waived);
  void account_signed_in(std::string account, std::shared_ptr<fetcher::RequestSender> sender);
  void account_ready();
  void account_signed_out();

 private:
  // The live driver and a fresh reading, unless the driver is gone or stopped.
  std::optional<std::pair<std::shared_ptr<DeliveryDriver>, EnvironmentReading>> sampled() const;
  void send(DeliveryEvent event) const;

  std::weak_ptr<DeliveryDriver> driver_;
};

class DeliveryDriver final : public WorkerOutcomeSink, public std::enable_shared_from_this<DeliveryDriver> {
 public:
  enum class Phase : std::uint8_t { Starting, Running, Ended, Stopped };

  // Starts the worker on "interpreter-definitions"; a failure text when the
  // thread cannot start.
  [[nodiscard]] static Expected<std::shared_ptr<DeliveryDriver>, std::string> start(DeliveryStart start,
                                                                                  DeliveryPorts ports);

  // The one way into the delivery.
  void take_input(DeliveryInput input);
  void take_event(DeliveryEvent event) { take_input(input::Event{std::move(event)}); }
  void take_worker_outcome(CompileOutcome outcome) override;
  // Closes the worker's queue; later inputs and queued actions are dropped.
  void shut_down();

  [[nodiscard]] Phase phase() const;
  // The kernel's one listener of this driver.
  [[nodiscard]] std::shared_ptr<DeliveryListener> listener() { return std::make_shared<DeliveryListener>(weak_from_this()); }
  // Reads the environment sampler when the driver is not stopped.
  [[nodiscard]] std::optional<EnvironmentReading> sample_unless_stopped();
  [[nodiscard]] const std::optional<bundle::LoadResult>& load_result() const { return load_result_; }
  // The running state, for inspection on the owner thread; none before Running.
  [[nodiscard]] const DeliveryState* running() const { return state_ ? &*state_ : nullptr; }

  DeliveryDriver(DeliveryPorts ports, std::shared_ptr<WorkerQueue> queue, bundle::CompleteBundle seed,
                 compile::VocabularyIdentity identity, std::optional<std::string> account, bool seed_wanted);

 private:
  void check_thread() const;
  [[nodiscard]] Instant now() const;
  void start_up_outcome(CompileOutcome outcome, Instant now, ActionList& actions);
  void started(bundle::StartedReply reply, Instant now, ActionList& actions);
  void pump(bundle::LoadOutbox& outbox, Instant now, ActionList& actions);
  void after_load(Instant now, ActionList& actions);
  void begin_running(UiBundle start, bundle::BundleSource source, Instant now, ActionList& actions);
  void drain();
  void execute(DriverAction action);

  DeliveryPorts ports_;
  std::thread::id owner_;
  std::shared_ptr<WorkerQueue> queue_;
  bundle::CompleteBundle seed_;
  compile::VocabularyIdentity identity_;
  std::optional<std::string> account_;
  bool seed_wanted_ = false;
  std::optional<std::pair<std::string, std::string>> seed_key_request_;
  std::uint8_t platform_ = 1;
  Instant created_{0};

  mutable std::mutex state_mutex_;
  Phase phase_ = Phase::Starting;
  std::deque<DeliveryEvent> pending_events_;
  std::uint64_t next_ticket_ = 1;
  std::uint64_t awaited_ticket_ = 0;
  std::uint64_t seed_ticket_ = 0;
  std::optional<bundle::LaunchAdmission> health_;
  std::optional<bundle::StoreLoad> load_;
  std::optional<bundle::LoadResult> load_result_;
  std::optional<DeliveryState> state_;

  std::mutex output_mutex_;
  std::deque<DriverAction> output_;
  bool draining_ = false;
};

}  // namespace tavrin::interpreter::delivery
