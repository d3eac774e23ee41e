#pragma once

// The account API requests around a voice call: the start (POST "api/call"
// {"call_id", "kind": "voice", "context_ref"?}) and the end (DELETE
// "api/call/<id>"), each sent once through the account API transport.
//
// Runs inside the caller's task; no thread affinity.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/account_api_transport.h"
#include "core/client-protocol/action_answers.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

// A start answer's body: "status" "ok" succeeds; else an "error" text is the
// code; else "invalid_response".
[[nodiscard]] Expected<void, RequestFailure> read_call_start_answer(std::span<const std::uint8_t> body);

class CallRequests {
 public:
  explicit CallRequests(std::shared_ptr<const AccountApiTransport> transport) : transport_(std::move(transport)) {}

  [[nodiscard]] runtime::Async<Expected<void, RequestFailure>> start(std::string call_id,
                                                                     std::optional<std::string> context_ref) const;
  // An id that cannot be a path segment fails with "invalid_params" unsent.
  [[nodiscard]] runtime::Async<Expected<void, RequestFailure>> end(std::string call_id) const;

 private:
  std::shared_ptr<const AccountApiTransport> transport_;
};

}  // namespace tavrin::client_protocol
