#pragma once

// The definition worker: one thread, "interpreter-definitions", that serves
// the delivery's heavy work strictly in queue order: compiling a bundle tier
// into a `LoadedDefinition`, and the bundle store's file work. Each outcome
// goes back through the poster as a task that hands it to the outcome sink
// when that still lives, and drops it otherwise.
//
// Any thread may queue; the worker holds the queue lock only to take a
// request or to see that the queue was closed. A closed queue is never
// reopened; an outcome finished after the close is dropped unsent.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "core/base/expected.h"
#include "core/interpreter/src/bundle/store/bundle_store.h"
#include "core/interpreter/src/compile/loaded_definition.h"

namespace tavrin::interpreter::delivery {

struct CompileRequest {
  compile::ChunkSet chunks;
  compile::VocabularyIdentity identity;
  // Returned unchanged with the outcome.
  std::uint64_t ticket = 0;
};

using WorkerRequest = std::variant<std::unique_ptr<CompileRequest>, bundle::StoreCommand>;

struct CompileOutcome {
  struct Compiled {
    std::shared_ptr<const compile::LoadedDefinition> definition;
  };
  struct Failed {
    std::string text;
  };
  struct Stored {
    bundle::StoreReply reply;
  };
  std::variant<Compiled, Failed, Stored> value;
  // The compile request's ticket; 0 for store replies (they carry their number).
  std::uint64_t ticket = 0;
};

class WorkerQueue {
 public:
  // False when the queue is closed.
  bool push(WorkerRequest request);
  void close();
  [[nodiscard]] bool closed() const;
  // Blocks for the next request; none once closed.
  std::optional<WorkerRequest> take();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<std::deque<WorkerRequest>> requests_{std::deque<WorkerRequest>()};
};

// The driver's side of the worker's outcomes.
class WorkerOutcomeSink {
 public:
  virtual ~WorkerOutcomeSink() = default;
  virtual void take_worker_outcome(CompileOutcome outcome) = 0;
};

// Hands a task to the owner thread of the outcome sink; each task runs at most once.
using OutcomePoster = std::function<void(std::function<void()>)>;

struct WorkerState {
  std::optional<bundle::BundleStore> store;
  std::shared_ptr<const vocabulary::VocabularyDocument> vocabulary;
  std::shared_ptr<WorkerQueue> queue;
  std::weak_ptr<WorkerOutcomeSink> sink;
  OutcomePoster poster;
  compile::NodeCompiler nodes;
  // The message languages of every compile, in order.
  std::vector<std::string> languages{"en"};
  // Called on the worker thread as it returns.
  std::function<void()> on_end;
};

// The compile pipeline for one request.
[[nodiscard]] CompileOutcome compile_request(CompileRequest request,
                                             const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary,
                                             const compile::NodeCompiler& nodes,
                                             const std::vector<std::string>& languages = {"en"});

// The body of the worker thread; returns when the queue is closed.
void run_loop(WorkerState state);

// Starts the worker thread (detached, 8 MiB of stack); a failure text when
// the thread cannot start.
[[nodiscard]] Expected<void, std::string> start_worker(WorkerState state);

inline constexpr std::string_view kWorkerThreadName = "interpreter-definitions";

}  // namespace tavrin::interpreter::delivery
