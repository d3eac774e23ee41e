#include "core/runtime/runtime.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/system/system_error.hpp>

#include "core/base/diagnostic_log.h"
#include "core/base/panic.h"
#include "core/base/thread_name.h"
#include "core/runtime/wait_queue.h"

namespace tavrin::runtime {
namespace detail {

namespace asio = boost::asio;
using Strand = asio::strand<asio::io_context::executor_type>;

namespace {

// The runtime that the calling thread belongs to, and whether it is one of its
// workers (which must never block).
thread_local std::weak_ptr<RuntimeCore> current_core;
thread_local bool on_worker = false;

// Runtimes whose shutdown left threads or tasks behind. Their state must
// outlive those threads, so it is kept, reachable, until the process ends.
std::mutex abandoned_mutex;
std::vector<std::shared_ptr<RuntimeCore>>& abandoned_runtimes() {
  static auto* list = new std::vector<std::shared_ptr<RuntimeCore>>();
  return *list;
}

}  // namespace

void check_not_on_runtime_worker(const char* operation) {
  if (on_worker) {
    base::panic(std::string(operation) + " called on a worker of the asynchronous runtime \"" +
                base::current_thread_name() + "\"");
  }
}

struct TaskState {
  TaskState(TaskId task_id, std::function<void(TaskId)> hook)
      : id(task_id), on_finished(std::move(hook)) {}

  const TaskId id;
  std::mutex mutex;
  WaitQueue joiners;
  bool abort_requested = false;  // guarded by mutex
  bool started = false;          // guarded by mutex: the work began to run
  bool finished = false;         // guarded by mutex
  TaskEnd end = TaskEnd::completed;
  std::optional<Strand> strand;  // guarded by mutex; set once spawned, reset at the end
  std::function<void(TaskId)> on_finished;

  // Touched only on the task's strand.
  asio::cancellation_signal signal;
  bool ended_on_strand = false;

  // Emits the abort on the task's strand; the caller holds `mutex`.
  void post_abort(const std::shared_ptr<TaskState>& self) {
    asio::post(*strand, [self] {
      if (!self->ended_on_strand) self->signal.emit(asio::cancellation_type::terminal);
    });
  }
};

// One blocking job between its submitter and the pool.
struct BlockingCall {
  enum class Phase : std::uint8_t { queued, running, done, dropped };
  explicit BlockingCall(UniqueFunction<void()> j) : job(std::move(j)) {}

  std::mutex mutex;
  WaitQueue waiter;
  Phase phase = Phase::queued;  // guarded by mutex
  UniqueFunction<void()> job;
};

class RuntimeCore : public std::enable_shared_from_this<RuntimeCore> {
 public:
  explicit RuntimeCore(RuntimeOptions options)
      : options_(std::move(options)),
        io_(static_cast<int>(options_.worker_threads)),
        work_(asio::make_work_guard(io_)) {}

  const RuntimeOptions& options() const { return options_; }

  Expected<void> start_workers() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < options_.worker_threads; ++i) {
      TAVRIN_TRY(start_thread_locked([this] { io_.run(); }, true));
    }
    return ok();
  }

  TaskHandle spawn(Async<void> work, std::function<void(TaskId)> on_finished) {
    auto state = std::make_shared<TaskState>(next_task_id_.fetch_add(1) + 1, std::move(on_finished));
    {
      std::lock_guard lock(mutex_);
      if (closed_) {
        // Refused unrun: the work is destroyed when this call returns.
        std::lock_guard task_lock(state->mutex);
        state->finished = true;
        state->end = TaskEnd::aborted;
        return TaskHandle(state);
      }
      live_.emplace(state->id, state);
    }
    // The task is started from a handler of its own, never on the caller's
    // stack: spawning from a worker would otherwise run the new task (and
    // whatever else its strand had queued) inside this call, under any lock
    // the caller holds.
    asio::post(io_, [state, weak = weak_from_this(), work = std::move(work)]() mutable {
      if (auto core = weak.lock()) core->launch(state, std::move(work));
    });
    return TaskHandle(state);
  }

  Expected<void> submit_blocking(const std::shared_ptr<BlockingCall>& call) {
    std::lock_guard lock(mutex_);
    if (closed_) return fail("cancelled", "the runtime is shutting down");
    blocking_queue_.push_back(call);
    if (idle_blocking_ >= blocking_queue_.size()) {
      blocking_cv_.notify_one();
    } else if (blocking_threads_ < options_.max_blocking_threads) {
      if (start_thread_locked([this] { blocking_loop(); }, false)) {
        ++blocking_threads_;
      } else if (blocking_threads_ == 0) {
        base::panic("no thread of the blocking pool could be started");
      }
    }
    return ok();
  }

  bool is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

  std::size_t live_tasks() const {
    std::lock_guard lock(mutex_);
    return live_.size();
  }

  std::size_t wait_tasks_ended(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, bound, [&] { return live_.empty(); });
    return live_.size();
  }

  ShutdownReport shutdown(std::chrono::milliseconds budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::vector<std::shared_ptr<TaskState>> tasks;
    std::deque<std::shared_ptr<BlockingCall>> dropped;
    {
      std::unique_lock lock(mutex_);
      if (closed_) {
        // Another call began the shutdown: its report, once it is measured.
        changed_.wait(lock, [&] { return report_ready_; });
        return report_;
      }
      closed_ = true;
      for (auto& [id, task] : live_) tasks.push_back(task);
      dropped.swap(blocking_queue_);
      blocking_cv_.notify_all();
    }
    for (auto& call : dropped) {
      UniqueFunction<void()> job;
      std::lock_guard lock(call->mutex);
      call->phase = BlockingCall::Phase::dropped;
      job = std::move(call->job);
      call->waiter.wake_all();
    }
    for (auto& task : tasks) TaskHandle(task).abort();
    tasks.clear();

    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return live_.empty(); });
    work_.reset();
    io_.stop();
    changed_.wait_until(lock, deadline, [&] { return threads_exited_ == threads_.size(); });
    for (auto& thread : threads_) {
      if (thread->exited) {
        thread->thread.join();
      } else {
        thread->thread.detach();
        ++report_.threads_left;
      }
    }
    report_.tasks_left = live_.size();
    report_ready_ = true;
    changed_.notify_all();
    if (report_.threads_left != 0 || report_.tasks_left != 0) {
      std::lock_guard abandoned(abandoned_mutex);
      abandoned_runtimes().push_back(shared_from_this());
    }
    diagnostic_log::log("runtime", "shutdown runtime=" + options_.name +
                                       " threads_left=" + std::to_string(report_.threads_left) +
                                       " tasks_left=" + std::to_string(report_.tasks_left));
    return report_;
  }

 private:
  struct ThreadRecord {
    std::thread thread;
    bool exited = false;  // guarded by mutex_
  };

  // Starts a spawned task on a strand of its own, from a handler of the
  // runtime's workers.
  void launch(const std::shared_ptr<TaskState>& state, Async<void> work) {
    Strand strand = asio::make_strand(io_.get_executor());
    asio::co_spawn(strand, run_task(state, std::move(work)),
                   asio::bind_cancellation_slot(state->signal.slot(),
                                                [state, core = weak_from_this()](std::exception_ptr failure) {
                                                  finish_task(state, core.lock(), failure);
                                                }));
    // The strand is published only now: an abort must not emit into the
    // cancellation slot while co_spawn is still installing its handler.
    std::lock_guard task_lock(state->mutex);
    if (!state->finished) {
      state->strand = strand;
      if (state->abort_requested) state->post_abort(state);
    }
  }

  static Async<void> run_task(std::shared_ptr<TaskState> state, Async<void> work) {
    {
      std::lock_guard lock(state->mutex);
      if (state->abort_requested) co_return;  // aborted before start: the work never runs
      state->started = true;
    }
    co_await std::move(work);
  }

  // The end of every task, on its strand.
  static void finish_task(const std::shared_ptr<TaskState>& state,
                          const std::shared_ptr<RuntimeCore>& core, std::exception_ptr failure) {
    state->ended_on_strand = true;
    TaskEnd end = TaskEnd::completed;
    {
      std::lock_guard lock(state->mutex);
      // Work that ran to its end before an abort reached one of its waits
      // completed; work that never started was aborted.
      end = failure          ? classify_failure(failure, state->abort_requested)
            : state->started ? TaskEnd::completed
                             : TaskEnd::aborted;
    }
    // The end notice goes out before the handle reports the end, so whoever
    // sees the task finished also finds it noted (a task set's next spawn
    // collects every task that had ended before it began).
    if (state->on_finished) state->on_finished(state->id);
    std::optional<Strand> strand;
    {
      std::lock_guard lock(state->mutex);
      state->end = end;
      state->finished = true;
      strand = std::move(state->strand);
      state->strand.reset();
      state->joiners.wake_all();
    }
    if (core) core->task_ended(state->id);
  }

  // An abort unwinds a task with `TaskAborted` (or, from a wait of Asio itself,
  // with operation_aborted); anything else escaping a task ends the process.
  static TaskEnd classify_failure(std::exception_ptr failure, bool abort_requested) {
    try {
      std::rethrow_exception(failure);
    } catch (const TaskAborted&) {
      return TaskEnd::aborted;
    } catch (const boost::system::system_error& e) {
      if (abort_requested && e.code() == asio::error::operation_aborted) return TaskEnd::aborted;
      base::panic(std::string("a task ended by an exception: ") + e.what());
    } catch (const std::exception& e) {
      base::panic(std::string("a task ended by an exception: ") + e.what());
    } catch (...) {
      base::panic("a task ended by an exception of unknown type");
    }
  }

  void task_ended(TaskId id) {
    std::lock_guard lock(mutex_);
    live_.erase(id);
    if (live_.empty()) changed_.notify_all();
  }

  Expected<void> start_thread_locked(std::function<void()> body, bool worker) {
    auto record = std::make_unique<ThreadRecord>();
    ThreadRecord* raw = record.get();
    auto self = shared_from_this();
    try {
      record->thread = std::thread([self, raw, body = std::move(body), worker] {
        base::set_current_thread_name(self->options_.name);
        current_core = self;
        on_worker = worker;
        body();
        std::lock_guard lock(self->mutex_);
        raw->exited = true;
        ++self->threads_exited_;
        self->changed_.notify_all();
      });
    } catch (const std::system_error& e) {
      return fail("thread_start_failed", std::string("starting a runtime thread failed: ") + e.what());
    }
    threads_.push_back(std::move(record));
    return ok();
  }

  void blocking_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (blocking_queue_.empty() && !closed_) {
        ++idle_blocking_;
        blocking_cv_.wait(lock);
        --idle_blocking_;
      }
      if (blocking_queue_.empty()) return;  // closed
      auto call = std::move(blocking_queue_.front());
      blocking_queue_.pop_front();
      lock.unlock();
      run_blocking_call(*call);
      call.reset();
      lock.lock();
    }
  }

  static void run_blocking_call(BlockingCall& call) {
    UniqueFunction<void()> job;
    {
      std::lock_guard lock(call.mutex);
      if (call.phase != BlockingCall::Phase::queued) return;
      call.phase = BlockingCall::Phase::running;
      job = std::move(call.job);
    }
    try {
      job();
    } catch (const std::exception& e) {
      base::panic(std::string("a blocking job ended by an exception: ") + e.what());
    } catch (...) {
      base::panic("a blocking job ended by an exception of unknown type");
    }
    job = {};  // what the job captured goes before its waiter learns it ended
    std::lock_guard lock(call.mutex);
    call.phase = BlockingCall::Phase::done;
    call.waiter.wake_all();
  }

  const RuntimeOptions options_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::atomic<TaskId> next_task_id_{0};

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // live_ emptied, a thread exited, the report measured
  bool closed_ = false;
  bool report_ready_ = false;  // report_ holds what the shutdown measured
  std::unordered_map<TaskId, std::shared_ptr<TaskState>> live_;
  std::vector<std::unique_ptr<ThreadRecord>> threads_;
  std::size_t threads_exited_ = 0;
  std::deque<std::shared_ptr<BlockingCall>> blocking_queue_;
  std::condition_variable blocking_cv_;
  std::size_t idle_blocking_ = 0;
  std::size_t blocking_threads_ = 0;
  ShutdownReport report_;

  friend class tavrin::runtime::RuntimeHandle;
  friend class tavrin::runtime::Runtime;
};

Async<bool> run_blocking_erased(UniqueFunction<void()> job) {
  auto core = current_core.lock();
  if (!core) base::panic("run_blocking called on a thread that belongs to no asynchronous runtime");
  auto call = std::make_shared<BlockingCall>(std::move(job));
  if (!core->submit_blocking(call)) co_return false;
  auto ended = [&] {
    return call->phase == BlockingCall::Phase::done || call->phase == BlockingCall::Phase::dropped;
  };
  co_await park(call, call->mutex, call->waiter, 0, ended);
  std::lock_guard lock(call->mutex);
  co_return call->phase == BlockingCall::Phase::done;
}

}  // namespace detail

// --- AbortHandle, TaskHandle, AbortOnDrop -------------------------------------

void AbortHandle::abort() const { TaskHandle(state_).abort(); }
bool AbortHandle::is_finished() const { return TaskHandle(state_).is_finished(); }
TaskId AbortHandle::id() const { return state_->id; }

void TaskHandle::abort() const {
  std::lock_guard lock(state_->mutex);
  if (state_->finished || state_->abort_requested) return;
  state_->abort_requested = true;
  if (state_->strand) state_->post_abort(state_);
}

bool TaskHandle::is_finished() const {
  std::lock_guard lock(state_->mutex);
  return state_->finished;
}

TaskId TaskHandle::id() const { return state_->id; }

std::optional<TaskEnd> TaskHandle::end() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->finished) return std::nullopt;
  return state_->end;
}

Async<TaskEnd> TaskHandle::join() const {
  auto state = state_;
  auto finished = [&] { return state->finished; };
  co_await detail::park(state, state->mutex, state->joiners, 0, finished);
  std::lock_guard lock(state->mutex);
  co_return state->end;
}

Expected<TaskEnd> TaskHandle::join_blocking(std::chrono::milliseconds timeout) const {
  detail::check_not_on_runtime_worker("TaskHandle::join_blocking");
  std::unique_lock lock(state_->mutex);
  auto finished = [&] { return state_->finished; };
  if (!detail::park_blocking(lock, state_->joiners, finished,
                             std::chrono::steady_clock::now() + timeout)) {
    return fail("timed_out", "the task did not end within the join deadline");
  }
  return state_->end;
}

AbortOnDrop& AbortOnDrop::operator=(AbortOnDrop&& other) noexcept {
  if (this != &other) {
    if (task_) task_->abort();
    task_ = std::exchange(other.task_, std::nullopt);
  }
  return *this;
}

AbortOnDrop::~AbortOnDrop() {
  if (task_) task_->abort();
}

// --- RuntimeHandle, Runtime ---------------------------------------------------

RuntimeHandle RuntimeHandle::current() {
  if (auto handle = try_current()) return *handle;
  base::panic("this thread belongs to no asynchronous runtime, or its runtime was destroyed");
}

std::optional<RuntimeHandle> RuntimeHandle::try_current() {
  if (auto core = detail::current_core.lock()) return RuntimeHandle(std::move(core));
  return std::nullopt;
}

TaskHandle RuntimeHandle::spawn(Async<void> work, std::function<void(TaskId)> on_finished) const {
  return core_->spawn(std::move(work), std::move(on_finished));
}

const std::string& RuntimeHandle::name() const { return core_->options().name; }
std::shared_ptr<Clock> RuntimeHandle::clock() const { return core_->options().clock; }
bool RuntimeHandle::is_shutting_down() const { return core_->is_closed(); }
std::size_t RuntimeHandle::live_tasks() const { return core_->live_tasks(); }

std::size_t RuntimeHandle::wait_tasks_ended_blocking(std::chrono::milliseconds bound) const {
  detail::check_not_on_runtime_worker("RuntimeHandle::wait_tasks_ended_blocking");
  return core_->wait_tasks_ended(bound);
}

Expected<std::unique_ptr<Runtime>> Runtime::start(RuntimeOptions options) {
  if (options.name.empty()) return fail("invalid_argument", "RuntimeOptions.name is empty");
  if (options.worker_threads == 0) return fail("invalid_argument", "RuntimeOptions.worker_threads is 0");
  if (options.max_blocking_threads == 0) {
    return fail("invalid_argument", "RuntimeOptions.max_blocking_threads is 0");
  }
  if (!options.clock) options.clock = system_clock();
  auto core = std::make_shared<detail::RuntimeCore>(std::move(options));
  std::unique_ptr<Runtime> runtime(new Runtime(core));
  if (auto started = core->start_workers(); !started) {
    runtime->shutdown_background(std::chrono::seconds(5));
    return fail(started.error());
  }
  return runtime;
}

Runtime::~Runtime() { shutdown_background(std::chrono::seconds(5)); }

ShutdownReport Runtime::shutdown_background(std::chrono::milliseconds budget) {
  if (auto current = detail::current_core.lock(); current == core_) {
    base::panic("a runtime was shut down from one of its own threads");
  }
  return core_->shutdown(budget);
}

Runtime::EnterGuard::EnterGuard(const std::shared_ptr<detail::RuntimeCore>& core)
    : previous_(detail::current_core) {
  detail::current_core = core;
}

Runtime::EnterGuard::~EnterGuard() { detail::current_core = previous_; }

TaskHandle spawn(Async<void> work) { return RuntimeHandle::current().spawn(std::move(work)); }

Async<void> pending() {
  struct Never {
    std::mutex mutex;
    detail::WaitQueue queue;
  };
  auto never = std::make_shared<Never>();
  auto no = [] { return false; };
  co_await detail::park(never, never->mutex, never->queue, 0, no);
}

}  // namespace tavrin::runtime
