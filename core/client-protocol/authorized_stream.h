#pragma once

// Authorized streams: account requests read as a stream rather than as a
// whole answer (the account event stream, attachment downloads). The open
// keeps only the bearer half of the authorized send: the client headers the
// caller did not set, the login session's bearer (refused when its subject is
// not the bound account), and after a 401 (with or without a body) one renewed
// bearer and one more open, whose outcome is final. No status becomes a
// failure and no user-confirmation or update demand is answered here.
//
// With an account scope's end condition, an open that starts after the scope
// ended sends nothing, one under way is abandoned when it ends (both fail with
// session ended), and every body read of the answer is raced against the same
// end: a read after the end fails as a transport failure, so a caller that
// keeps what it reads never takes a cut body for a whole one.
//
// Any thread may hold these; opens and reads run inside the caller's task.

#include <memory>

#include "core/base/expected.h"
#include "core/client-protocol/authorization.h"
#include "core/client-protocol/event_stream_client.h"
#include "core/client-protocol/http_transport.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {

// The stall limit of the event stream and of every attachment download, in
// seconds: a stream that moves no byte for this long fails as timed out; a
// long stream that keeps moving is never cut.
inline constexpr double kAuthorizedStreamStallSeconds = 60;

using AuthorizedStreamResult = Expected<StreamingAnswer, AuthorizationError>;

// Opens `request` as a stream with the authorizer's bearer. The answer's body
// reads are bound to `scope_ended` when one is given.
[[nodiscard]] runtime::Async<AuthorizedStreamResult> open_authorized_stream(
    std::shared_ptr<const Authorization> authorization, HttpRequest request, double stall_seconds,
    StreamingBound bound, std::shared_ptr<runtime::StopCondition> scope_ended);

// A body whose every read is raced against the account scope's end.
class AuthorizedBody final : public AnswerBody {
 public:
  AuthorizedBody(std::unique_ptr<AnswerBody> inner, std::shared_ptr<runtime::StopCondition> scope_ended)
      : inner_(std::move(inner)), scope_ended_(std::move(scope_ended)) {}
  [[nodiscard]] runtime::Async<ChunkRead> next_chunk() override;

 private:
  std::unique_ptr<AnswerBody> inner_;
  std::shared_ptr<runtime::StopCondition> scope_ended_;
};

// The account event stream's authorizer: the stream authorization POST goes
// through the authorized send, the event stream itself through the authorized
// stream open (60 s stall limit, no bound on its length). A failure's code is
// the authorization failure's code.
class AccountStreamAuthorizer final : public StreamAuthorizer {
 public:
  AccountStreamAuthorizer(std::shared_ptr<const Authorization> authorization,
                          std::shared_ptr<runtime::StopCondition> scope_ended)
      : authorization_(std::move(authorization)), scope_ended_(std::move(scope_ended)) {}
  runtime::Async<Expected<HttpAnswer>> send(HttpRequest request, BodyBound bound) override;
  runtime::Async<Expected<StreamingAnswer>> send_streaming(HttpRequest request) override;

 private:
  std::shared_ptr<const Authorization> authorization_;
  std::shared_ptr<runtime::StopCondition> scope_ended_;
};

}  // namespace tavrin::client_protocol
