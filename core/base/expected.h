#pragma once

// Failures as values. A core operation returns `Expected<T>`: its value, or a
// `Failure` record with a snake_case `code` and an English `message` that names
// the field or call at fault. Decoders with a closed union of faults of their
// own use `Expected<T, TheirError>`; the propagation macros work for any error.

#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace tavrin {

struct Failure {
  std::string code;
  std::string message;

  friend bool operator==(const Failure&, const Failure&) = default;
};

template <class T, class E = Failure>
using Expected = tl::expected<T, E>;

using Unexpected = tl::unexpected<Failure>;

// Builds the failure side of an `Expected`: `return fail("invalid_argument", "...")`.
[[nodiscard]] inline tl::unexpected<Failure> fail(std::string code, std::string message) {
  return tl::unexpected<Failure>(Failure{std::move(code), std::move(message)});
}

[[nodiscard]] inline tl::unexpected<Failure> fail(Failure failure) {
  return tl::unexpected<Failure>(std::move(failure));
}

// The empty success value for `Expected<void>` returns.
[[nodiscard]] inline Expected<void> ok() { return {}; }

}  // namespace tavrin

#define TAVRIN_CONCAT_INNER(a, b) a##b
#define TAVRIN_CONCAT(a, b) TAVRIN_CONCAT_INNER(a, b)
#define TAVRIN_UNIQUE(name) TAVRIN_CONCAT(name, __COUNTER__)

// TAVRIN_TRY(expr): evaluates an Expected; on failure returns its error.
#define TAVRIN_TRY(expr) TAVRIN_TRY_IMPL(TAVRIN_UNIQUE(tavrin_try_), expr, return)
// TAVRIN_TRY_ASSIGN(decl, expr): on success binds the value to `decl`.
#define TAVRIN_TRY_ASSIGN(decl, expr) \
  TAVRIN_TRY_ASSIGN_IMPL(TAVRIN_UNIQUE(tavrin_try_), decl, expr, return)

// Coroutine twins: `return` is not allowed in a coroutine body.
#define TAVRIN_CO_TRY(expr) TAVRIN_TRY_IMPL(TAVRIN_UNIQUE(tavrin_try_), expr, co_return)
#define TAVRIN_CO_TRY_ASSIGN(decl, expr) \
  TAVRIN_TRY_ASSIGN_IMPL(TAVRIN_UNIQUE(tavrin_try_), decl, expr, co_return)

#define TAVRIN_TRY_IMPL(tmp, expr, ret)                          \
  do {                                                           \
    auto&& tmp = (expr);                                         \
    if (!tmp.has_value()) {                                      \
      ret ::tl::unexpected(std::move(tmp).error());              \
    }                                                            \
  } while (false)

#define TAVRIN_TRY_ASSIGN_IMPL(tmp, decl, expr, ret)             \
  auto&& tmp = (expr);                                           \
  if (!tmp.has_value()) {                                        \
    ret ::tl::unexpected(std::move(tmp).error());                \
  }                                                              \
  decl = std::move(tmp).value()
