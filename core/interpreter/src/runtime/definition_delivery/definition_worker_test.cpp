#include "core/interpreter/src/runtime/definition_delivery/definition_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <future>

#include "core/base/thread_name.h"
#include "core/interpreter/src/bundle/store/public_seed.h"
#include "core/interpreter/src/vocabulary/desktop_vocabulary.h"

namespace tavrin::interpreter::delivery {
namespace {

std::shared_ptr<const vocabulary::VocabularyDocument> desktop_vocabulary() {
  static const auto document = vocabulary::parse_document(vocabulary::desktop_vocabulary_text()).value();
  return document;
}

compile::ChunkSet seed_chunks() {
  auto seed = bundle::read_public_seed_text(bundle::public_seed_text()).value();
  return {seed.manifest, seed.chunks};
}

// The owner thread's side: tasks the worker posts are queued here and run
// when the test says so, like a driver's thread would.
struct Owner {
  std::mutex mutex;
  std::condition_variable posted;
  std::vector<std::function<void()>> tasks;

  OutcomePoster poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(task));
      posted.notify_all();
    };
  }
  // Waits (bounded) for `count` posted tasks and runs them in order.
  bool run(std::size_t count) {
    std::unique_lock lock(mutex);
    if (!posted.wait_for(lock, std::chrono::seconds(30), [&] { return tasks.size() >= count; })) return false;
    auto taken = std::move(tasks);
    tasks.clear();
    lock.unlock();
    for (auto& task : taken) task();
    return true;
  }
};

struct Sink final : WorkerOutcomeSink {
  std::vector<CompileOutcome> outcomes;
  void take_worker_outcome(CompileOutcome outcome) override { outcomes.push_back(std::move(outcome)); }
};

struct Worker {
  Owner owner;
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
  std::shared_ptr<WorkerQueue> queue = std::make_shared<WorkerQueue>();
  std::promise<std::string> ended;

  explicit Worker(compile::NodeCompiler nodes = {}) {
    WorkerState state;
    state.vocabulary = desktop_vocabulary();
    state.queue = queue;
    state.sink = sink;
    state.poster = owner.poster();
    state.nodes = std::move(nodes);
    state.on_end = [this] { ended.set_value(base::current_thread_name()); };
    EXPECT_TRUE(start_worker(std::move(state)).has_value());
  }
  void compile(std::uint64_t ticket, compile::ChunkSet chunks) {
    EXPECT_TRUE(queue->push(std::make_unique<CompileRequest>(CompileRequest{std::move(chunks), {}, ticket})));
  }
  std::string stop() {
    queue->close();
    auto future = ended.get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    return future.get();
  }
};

TEST(DefinitionWorker, ServesRequestsInOrderWithTheirTickets) {
  Worker worker;
  compile::ChunkSet broken = seed_chunks();
  auto manifest = std::make_shared<bundle::ChunkManifest>(*broken.manifest);
  manifest->chunks.erase(manifest->chunks.begin());  // no design chunk: no tokens
  broken.manifest = manifest;
  worker.compile(7, seed_chunks());
  worker.compile(8, broken);
  EXPECT_TRUE(worker.queue->push(bundle::StoreCommand{9, bundle::ForgetSeedKeyCommand{}}));
  ASSERT_TRUE(worker.owner.run(3));
  ASSERT_EQ(worker.sink->outcomes.size(), 3u);
  EXPECT_EQ(worker.sink->outcomes[0].ticket, 7u);
  ASSERT_TRUE(std::holds_alternative<CompileOutcome::Compiled>(worker.sink->outcomes[0].value));
  EXPECT_EQ(worker.sink->outcomes[1].ticket, 8u);
  EXPECT_EQ(std::get<CompileOutcome::Failed>(worker.sink->outcomes[1].value).text,
            "tokens.typography: is required");
  EXPECT_EQ(std::get<CompileOutcome::Stored>(worker.sink->outcomes[2].value).reply.request, 9u);
  // The thread keeps its full name in our records.
  EXPECT_EQ(worker.stop(), "interpreter-definitions");
  EXPECT_FALSE(worker.queue->push(bundle::StoreCommand{}));
}

TEST(DefinitionWorker, CloseDuringACompileDropsItsOutcome) {
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  Worker worker([&](const json::JsonValue&, const vocabulary::VocabularyDocument&)
                    -> Expected<std::shared_ptr<const void>, std::string> {
    static std::once_flag once;
    std::call_once(once, [&] { entered.set_value(); });
    released.wait();
    return std::shared_ptr<const void>();
  });
  worker.compile(1, seed_chunks());
  ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  worker.queue->close();
  release.set_value();
  EXPECT_EQ(worker.stop(), "interpreter-definitions");
  std::lock_guard lock(worker.owner.mutex);
  EXPECT_TRUE(worker.owner.tasks.empty());
}

TEST(DefinitionWorker, AnOutcomeForAGoneDriverIsDropped) {
  Worker worker;
  worker.compile(3, seed_chunks());
  std::weak_ptr<Sink> watched = worker.sink;
  worker.sink.reset();
  ASSERT_TRUE(worker.owner.run(1));
  EXPECT_TRUE(watched.expired());
  worker.stop();
}

}  // namespace
}  // namespace tavrin::interpreter::delivery
