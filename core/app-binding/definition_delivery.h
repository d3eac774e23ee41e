#pragma once

// The definitions fetch: one HTTP exchange with the backend for one of the
// three UI-definition resources, answered to the delivery driver exactly once
// as a `DefinitionAnswer` (unless the task is aborted first, which drops the
// responder unanswered). The fetch never retries: it reports what happened,
// with the server's wait where there is one (Retry-After, clamped to 30 s).
// The body is bounded: 32 MiB for the public and account definitions, 64 KiB
// for the seed key; a longer body is unreadable.
//
// Runs as a task on the binding runtime; shares nothing with other fetches.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/http_request.h"
#include "core/client-protocol/http_transport.h"
#include "core/runtime/async.h"

namespace tavrin::app_binding {

enum class DefinitionRequestKind : std::uint8_t { Public, Account, SeedKey };

// "api/ui-definitions/public", "api/ui-definitions/account",
// "api/ui-definitions/seed-key".
[[nodiscard]] std::string_view definition_path(DefinitionRequestKind kind);
// "definition_delivery" for Public and Account, "account_answer" for SeedKey.
[[nodiscard]] std::string_view definition_request_class(DefinitionRequestKind kind);
// 33,554,432 bytes for Public and Account, 65,536 for SeedKey.
[[nodiscard]] std::uint64_t definition_body_bound(DefinitionRequestKind kind);

inline constexpr std::chrono::seconds kLongestDefinitionRetryAfter{30};

struct DefinitionAnswerBody {
  std::vector<std::uint8_t> body;
  std::uint16_t status = 0;
};
struct DefinitionUnavailable {
  std::chrono::duration<double> retry_after{0};
  std::optional<std::uint16_t> status;
};
struct DefinitionDesktopNotAllowed {};
struct DefinitionUnreadable {
  std::uint16_t status = 0;
};
using DefinitionAnswer = std::variant<DefinitionAnswerBody, DefinitionUnavailable,
                                      DefinitionDesktopNotAllowed, DefinitionUnreadable>;

// The driver's reply slot: calls its callback once, or drops the answer when
// it holds none.
class DefinitionResponder {
 public:
  DefinitionResponder() = default;
  explicit DefinitionResponder(std::function<void(DefinitionAnswer)> reply) : reply_(std::move(reply)) {}
  void respond(DefinitionAnswer answer) && {
    auto reply = std::move(reply_);
    reply_ = nullptr;
    if (reply) reply(std::move(answer));
  }

 private:
  std::function<void(DefinitionAnswer)> reply_;
};

// The account scope as the fetch tells it: submits the desktop-not-allowed
// input while the scope is live, else nothing.
// TODO: the account scope executor's handle implements this.
class AccountScopeHandle {
 public:
  virtual ~AccountScopeHandle() = default;
  virtual void submit_desktop_not_allowed_if_live() = 0;
};

// An account-bound request: the authorized layer adds the bearer token and
// retries once after a 401.
// TODO: the account authorization's streaming send stands behind `authorized`.
struct DefinitionAccountContext {
  std::shared_ptr<client_protocol::HttpTransport> authorized;
  std::string api_origin;
  std::shared_ptr<AccountScopeHandle> scope;  // may be null
};

// A request without an account: the core's HTTP transport, the origin and the
// client identity and region headers (entries without a value left out).
struct DefinitionNetwork {
  std::shared_ptr<client_protocol::HttpTransport> http;
  std::function<std::string()> origin;
  client_protocol::HeaderPairs client_headers;
};

struct DefinitionRequest {
  DefinitionRequestKind kind = DefinitionRequestKind::Public;
  std::vector<client_protocol::Header> headers;
  std::vector<std::uint8_t> body;
  std::chrono::seconds timeout_seconds{0};
  std::chrono::nanoseconds timeout_nanos{0};
  std::optional<DefinitionAccountContext> account;
  DefinitionResponder responder;
  DefinitionNetwork network;
};

// One attempt; see the header comment.
runtime::Async<void> fetch_definitions(DefinitionRequest request);

}  // namespace tavrin::app_binding
