#include "core/runtime/wait_queue.h"

#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tavrin::runtime::detail {

namespace asio = boost::asio;
using boost::system::error_code;

struct WaitQueue::Node {
  virtual ~Node() = default;
  // Called with the owner's mutex held; never runs the waiter inline.
  virtual void complete(error_code ec) = 0;
  std::uint64_t tag = 0;
};

namespace {

// Resumes a parked task by posting its continuation to the task's executor, so
// that the waker never runs the task's code under the owner's mutex.
template <class Handler>
void post_completion(Handler handler, error_code ec) {
  auto executor = asio::get_associated_executor(handler);
  asio::post(executor, [handler = std::move(handler), ec]() mutable { std::move(handler)(ec); });
}

template <class Handler>
struct TaskNode final : WaitQueue::Node {
  explicit TaskNode(Handler h) : handler(std::move(h)) {}
  void complete(error_code ec) override { post_completion(std::move(handler), ec); }
  Handler handler;
};

struct ThreadNode final : WaitQueue::Node {
  ThreadNode(std::condition_variable* c, bool* w) : cv(c), woken(w) {}
  void complete(error_code) override {
    *woken = true;
    cv->notify_all();
  }
  std::condition_variable* cv;
  bool* woken;
};

}  // namespace

// Installed in a parked task's cancellation slot. It runs on the task's strand
// (aborts are emitted there) and holds the queue's owner alive, so it stays
// harmless after its waiter was woken: it then finds nothing to remove.
struct CancelParked {
  std::shared_ptr<void> keep_alive;
  std::mutex* mutex;
  WaitQueue* queue;
  std::uint64_t id;

  void operator()(asio::cancellation_type_t) {
    std::unique_ptr<WaitQueue::Node> node;
    std::lock_guard lock(*mutex);
    node = queue->extract(id);
    if (node) node->complete(asio::error::operation_aborted);
  }
};

WaitQueue::WaitQueue() = default;
WaitQueue::~WaitQueue() = default;

std::optional<std::uint64_t> WaitQueue::front_tag() const {
  if (waiters_.empty()) return std::nullopt;
  return waiters_.begin()->second->tag;
}

bool WaitQueue::wake_one() {
  if (waiters_.empty()) return false;
  auto node = std::move(waiters_.begin()->second);
  waiters_.erase(waiters_.begin());
  node->complete({});
  return true;
}

void WaitQueue::wake_all() {
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& [id, node] : waiters) node->complete({});
}

bool WaitQueue::wake_tagged(std::uint64_t tag) {
  for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
    if (it->second->tag != tag) continue;
    auto node = std::move(it->second);
    waiters_.erase(it);
    node->complete({});
    return true;
  }
  return false;
}

std::size_t WaitQueue::wake_if(FunctionRef<bool(std::uint64_t)> pred) {
  std::size_t woken = 0;
  for (auto it = waiters_.begin(); it != waiters_.end();) {
    if (pred(it->second->tag)) {
      auto node = std::move(it->second);
      it = waiters_.erase(it);
      node->complete({});
      ++woken;
    } else {
      ++it;
    }
  }
  return woken;
}

std::uint64_t WaitQueue::push(std::unique_ptr<Node> node) {
  const std::uint64_t id = next_id_++;
  waiters_.emplace(id, std::move(node));
  if (park_observer_ != nullptr) park_observer_->notify_all();
  return id;
}

std::unique_ptr<WaitQueue::Node> WaitQueue::extract(std::uint64_t id) {
  auto it = waiters_.find(id);
  if (it == waiters_.end()) return nullptr;
  auto node = std::move(it->second);
  waiters_.erase(it);
  return node;
}

Async<void> park(std::shared_ptr<void> keep_alive, std::mutex& mutex, WaitQueue& queue,
                 const std::uint64_t& tag, FunctionRef<bool()> ready) {
  {
    std::lock_guard lock(mutex);
    if (ready()) co_return;
  }
  for (;;) {
    // An abort that reached the task while it ran (no waiter was parked to
    // take it) ends the wait here, as `TaskAborted` like any other.
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    if (cancellation.cancelled() != asio::cancellation_type::none) throw TaskAborted{};
    bool ready_at_park = false;
    auto token = asio::as_tuple(asio::use_awaitable);
    auto [ec] = co_await asio::async_initiate<decltype(token), void(error_code)>(
        [&](auto handler) {
          std::lock_guard lock(mutex);
          // Checked again under the lock: a wake between the first check and
          // this point would otherwise be lost.
          if (ready()) {
            ready_at_park = true;
            post_completion(std::move(handler), {});
            return;
          }
          auto slot = asio::get_associated_cancellation_slot(handler);
          auto node = std::make_unique<TaskNode<decltype(handler)>>(std::move(handler));
          node->tag = tag;
          const std::uint64_t id = queue.push(std::move(node));
          if (slot.is_connected()) slot.template emplace<CancelParked>(keep_alive, &mutex, &queue, id);
        },
        token);
    if (ec) throw TaskAborted{};
    if (ready_at_park) co_return;
    std::lock_guard lock(mutex);
    if (ready()) co_return;
  }
}

bool park_blocking(std::unique_lock<std::mutex>& lock, WaitQueue& queue, FunctionRef<bool()> ready,
                   std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    if (ready()) return true;
    std::condition_variable cv;
    bool woken = false;
    const std::uint64_t id = queue.push(std::make_unique<ThreadNode>(&cv, &woken));
    while (!woken) {
      if (!deadline) {
        cv.wait(lock);
      } else if (cv.wait_until(lock, *deadline) == std::cv_status::timeout && !woken) {
        queue.extract(id);
        return ready();
      }
    }
  }
}

}  // namespace tavrin::runtime::detail
