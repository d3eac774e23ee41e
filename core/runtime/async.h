#pragma once

// The coroutine type of the core's asynchronous tasks, and the few helpers
// every awaitable of the runtime kit shares.
//
// `Async<T>` is a lazily started coroutine: nothing runs until a task awaits it
// (or `RuntimeHandle::spawn` starts it). Coroutines take their parameters by
// value: references dangle at the first suspension.
//
// Cancellation: an aborted task ends at its next wait. Every wait of the kit
// then unwinds the task's frames by throwing `TaskAborted`, so destructors run
// and no code after the wait does. Never catch it (and never `catch (...)` in a
// task); the task's end turns it back into "aborted". Any other exception that
// leaves a task is a broken invariant and ends the process.
//
// GCC 12 fault, checked here: a class-type prvalue passed as an argument of
// any call inside a `co_await` expression is destroyed twice, e.g.
// `co_await run_blocking([p] {...})` or `co_await f(Record{...})` (a plain
// function in between does not help). Build such arguments as named locals
// and copy or move them in (`auto job = [p] {...};
// co_await run_blocking(std::move(job));`). Scalars are safe. GCC 12 also emitted a trap for
// `while (...) { if (!co_await x) co_return; }`: bind the awaited value to a
// local first (`const bool more = co_await x; if (!more) break;`).

#include <memory>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace tavrin::runtime {

template <class T = void>
using Async = boost::asio::awaitable<T>;

// Thrown through an aborted task's frames from the wait it was parked in.
struct TaskAborted {};

namespace detail {

// A move-only `void()`/`R(A...)` callable (std::move_only_function is C++23).
template <class Sig>
class UniqueFunction;

template <class R, class... A>
class UniqueFunction<R(A...)> {
 public:
  UniqueFunction() = default;
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, UniqueFunction>>>
  UniqueFunction(F f) : impl_(std::make_unique<Impl<F>>(std::move(f))) {}  // NOLINT(runtime/explicit)

  explicit operator bool() const { return impl_ != nullptr; }
  R operator()(A... args) { return impl_->call(std::forward<A>(args)...); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual R call(A... args) = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    R call(A... args) override { return fn(std::forward<A>(args)...); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

// A non-owning reference to a callable that outlives the call it is passed to.
template <class Sig>
class FunctionRef;

template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F& f)  // NOLINT(runtime/explicit)
      : object_(&f), call_([](void* o, A... args) -> R {
          return (*static_cast<F*>(o))(std::forward<A>(args)...);
        }) {}

  R operator()(A... args) const { return call_(object_, std::forward<A>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, A...);
};

}  // namespace detail
}  // namespace tavrin::runtime
