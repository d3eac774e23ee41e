#pragma once

// The definition delivery driver, start-up phase: it starts the definition
// worker with the bundle store, asks the store for its held tiers, runs the
// load of stored bundles, and hands the kernel its first program: the first
// stored bundle that compiles, else the built-in public seed. A public seed
// that does not compile ends the delivery ("initial load failed").
//
// Owner: the thread that started it; every input comes there (worker
// outcomes arrive through the owner poster). Calling from another thread
// ends the process. The worker holds the driver weakly.
//
// TODO: the running phase (the bundle fetcher and its requests, the store's
// receive and apply rules, the account tier switch, the delivery events and
// timers) takes over once the first program is delivered; until it is built
// the delivery stays with its first program.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/interpreter/src/bundle/store/store_load.h"
#include "core/interpreter/src/runtime/definition_delivery/definition_worker.h"

namespace tavrin::interpreter::delivery {

struct DeliveryPorts {
  // Hands a compiled program to the kernel, with where it came from.
  std::function<void(std::shared_ptr<const compile::LoadedDefinition>, bundle::BundleSource)> deliver;
  // The delivery could not start: the public seed does not compile.
  std::function<void(const std::string&)> initial_load_failed;
  // Fallback reports ("cache_corrupt", "seed_unreadable", "launch_unproven").
  std::function<void(const bundle::FallbackReport&)> report;
  // Runs a task later on the owner thread.
  OutcomePoster owner_poster;
  // Called on the worker thread as it ends.
  std::function<void()> worker_ended;
};

struct DeliveryStart {
  bundle::BundleStore store;
  std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary;
  compile::VocabularyIdentity identity;
  // The signed-in account, if any, and whether its seed may be opened.
  std::optional<std::string> account;
  bool seed_wanted = false;
  compile::NodeCompiler nodes;
};

class DeliveryDriver final : public WorkerOutcomeSink, public std::enable_shared_from_this<DeliveryDriver> {
 public:
  enum class Phase : std::uint8_t { Starting, Running, Ended, Stopped };

  // Starts the worker on "interpreter-definitions"; a failure text when the
  // thread cannot start.
  [[nodiscard]] static Expected<std::shared_ptr<DeliveryDriver>, std::string> start(DeliveryStart start,
                                                                                  DeliveryPorts ports);

  void take_worker_outcome(CompileOutcome outcome) override;
  // Closes the worker's queue; later inputs are dropped.
  void shut_down();

  [[nodiscard]] Phase phase() const { return phase_; }
  [[nodiscard]] const std::optional<bundle::LoadResult>& load_result() const { return load_result_; }

  DeliveryDriver(DeliveryPorts ports, std::shared_ptr<WorkerQueue> queue, bundle::CompleteBundle seed,
                 compile::VocabularyIdentity identity, std::optional<std::string> account, bool seed_wanted);

 private:
  void check_thread() const;
  void started(bundle::StartedReply reply);
  void pump(bundle::LoadOutbox& outbox);
  void after_load();
  void deliver(std::shared_ptr<const compile::LoadedDefinition> definition, bundle::BundleSource source);

  DeliveryPorts ports_;
  std::thread::id owner_;
  std::shared_ptr<WorkerQueue> queue_;
  bundle::CompleteBundle seed_;
  compile::VocabularyIdentity identity_;
  std::optional<std::string> account_;
  bool seed_wanted_ = false;
  Phase phase_ = Phase::Starting;
  std::uint64_t next_ticket_ = 1;
  std::uint64_t awaited_ticket_ = 0;
  std::uint64_t seed_ticket_ = 0;
  std::optional<bundle::LaunchAdmission> health_;
  std::optional<bundle::StoreLoad> load_;
  std::optional<bundle::LoadResult> load_result_;
};

}  // namespace tavrin::interpreter::delivery
