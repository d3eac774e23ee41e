#include "core/interpreter/src/runtime/definition_delivery/definition_worker.h"

#include <pthread.h>

#include <cstring>

#include "core/base/thread_name.h"

namespace tavrin::interpreter::delivery {

bool WorkerQueue::push(WorkerRequest request) {
  {
    std::lock_guard lock(mutex_);
    if (!requests_) return false;
    requests_->push_back(std::move(request));
  }
  ready_.notify_one();
  return true;
}

void WorkerQueue::close() {
  {
    std::lock_guard lock(mutex_);
    requests_.reset();
  }
  ready_.notify_all();
}

bool WorkerQueue::closed() const {
  std::lock_guard lock(mutex_);
  return !requests_;
}

std::optional<WorkerRequest> WorkerQueue::take() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this] { return !requests_ || !requests_->empty(); });
  if (!requests_) return std::nullopt;
  WorkerRequest request = std::move(requests_->front());
  requests_->pop_front();
  return request;
}

CompileOutcome compile_request(CompileRequest request,
                               const std::shared_ptr<const vocabulary::VocabularyDocument>& vocabulary,
                               const compile::NodeCompiler& nodes,
                               const std::vector<std::string>& languages) {
  const std::uint64_t ticket = request.ticket;
  auto compiled = compile::compile_chunk_set(request.chunks, request.identity, vocabulary, nodes, languages);
  if (!compiled) return CompileOutcome{CompileOutcome::Failed{std::move(compiled.error())}, ticket};
  return CompileOutcome{CompileOutcome::Compiled{std::move(*compiled)}, ticket};
}

void run_loop(WorkerState state) {
  while (auto request = state.queue->take()) {
    CompileOutcome outcome;
    if (auto* compile = std::get_if<std::unique_ptr<CompileRequest>>(&*request)) {
      outcome = compile_request(std::move(**compile), state.vocabulary, state.nodes, state.languages);
    } else {
      auto& command = std::get<bundle::StoreCommand>(*request);
      if (state.store) {
        outcome = CompileOutcome{CompileOutcome::Stored{state.store->apply(std::move(command))}, 0};
      } else {
        outcome = CompileOutcome{CompileOutcome::Stored{bundle::StoreReply{command.request, bundle::DoneReply{}}}, 0};
      }
    }
    if (state.queue->closed()) break;
    state.poster([sink = state.sink, outcome = std::move(outcome)]() mutable {
      if (auto live = sink.lock()) live->take_worker_outcome(std::move(outcome));
    });
  }
  auto on_end = std::move(state.on_end);
  state = WorkerState{};
  if (on_end) on_end();
}

namespace {

void* worker_main(void* raw) {
  std::unique_ptr<WorkerState> state(static_cast<WorkerState*>(raw));
  base::set_current_thread_name(kWorkerThreadName);
  run_loop(std::move(*state));
  return nullptr;
}

}  // namespace

Expected<void, std::string> start_worker(WorkerState state) {
  auto owned = std::make_unique<WorkerState>(std::move(state));
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8u * 1024u * 1024u);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, worker_main, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return tl::unexpected(std::string(std::strerror(error)));
  owned.release();
  return {};
}

}  // namespace tavrin::interpreter::delivery
