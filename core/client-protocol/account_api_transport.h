#pragma once

// `AccountApiTransport`, the one road of the core's account API requests: a
// request its caller shaped (method, URL under the active environment, extra
// headers, optional JSON body, answer bound) goes out through the authorized
// send (authorization.h); the names of a 2xx answer's "Screen-Data-Changed"
// header go to the screen-data listener, which is awaited before the answer
// returns; a 403 "desktop_not_allowed" is reported to the account scope. Above
// the one exchange, `send_with_retry` waits out a backend whose core is
// unavailable or starting (503 "core_unavailable" with its Retry-After hint,
// "core_starting" without), at most four times, and `request` and `call`
// turn a status outside 200..299 into an `ApiError`.
//
// Header order of a sending: the caller's headers; "Content-Type" when a body
// is given and the caller set none; the client identity, language and region
// headers the caller did not set; the user-confirmation headers when a
// challenge is answered; last "Authorization".
//
// Shared; any number of operations may run at once, each inside its caller's
// task. Retry waits run on the clock of the calling task's runtime.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/expected.h"
#include "core/client-protocol/api_error.h"
#include "core/client-protocol/api_transport.h"
#include "core/client-protocol/authorization.h"
#include "core/client-protocol/random_source.h"
#include "core/client-protocol/transport_helpers.h"
#include "core/client-protocol/url_paths.h"
#include "core/runtime/async.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {

inline constexpr BodyBound kAccountAnswerBound{"account_answer", 65'536, BoundKind::bounded_named};
inline constexpr BodyBound kAccountDocumentAnswerBound{"account_document", 16'777'216, BoundKind::bounded_named};
inline constexpr BodyBound kSiteIconBound{"site_icon", 262'144, BoundKind::bounded_named};
inline constexpr BodyBound kChatAnswerBound{"chat_answer", 65'536, BoundKind::bounded_named};

struct ApiRequest {
  HttpMethod method = HttpMethod::get;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::vector<std::uint8_t>> body;  // JSON text
  BodyBound bound = kAccountAnswerBound;

  // The HTTP request: the caller's headers set in order (a later name replaces
  // an earlier one's value), then with a body "Content-Type"
  // "application/json" unless the caller set one, and the body.
  [[nodiscard]] HttpRequest describe() const;
};

struct AccountApiTransportSettings {
  std::shared_ptr<const Authorization> authorization;
  // The active environment's API origin, as it is.
  std::function<std::string()> origin;
  std::shared_ptr<RandomSource> random;
  // Set when the transport serves an account scope (`bind_transport_to_scope`
  // fills this and `desktop_not_allowed`): holds once the scope ended
  // (`ScopeExecutor::end_condition`).
  std::shared_ptr<runtime::StopCondition> scope_ended;
  // The screen-data change listener; it bounds its own wait.
  std::function<runtime::Async<void>(std::vector<std::string>)> screen_data_changed;
  // Submits the desktop-not-allowed input to the account scope when it is
  // live (`ScopeExecutor::desktop_not_allowed_reporter`).
  std::function<void()> desktop_not_allowed;
};

// 2xx with a kept body gives the body; 2xx over bound "body_over_bound"; any
// other status `ApiError::from_status`.
[[nodiscard]] Expected<std::vector<std::uint8_t>, ApiError> into_success_body(HttpAnswer answer);

// The wait before retry `retry` (0-based) of a 503 sending: the larger of
// jitter × [1, 2, 4, 8][retry] and, with a hint, (jitter + 0.2) × min(hint, 300).
[[nodiscard]] double core_retry_wait(std::size_t retry, double jitter, std::optional<double> hint_seconds);

// A failed authorized exchange as a backend failure: the transport kind's
// failure ("transport" with the kind's word as detail), or the
// unauthenticated failure ("unauthenticated" with the reason word as detail).
[[nodiscard]] ApiFailure api_failure_from_session_failure(const AuthorizationError& error);

class AccountApiTransport final : public ApiTransport {
 public:
  explicit AccountApiTransport(AccountApiTransportSettings settings)
      : settings_(std::make_shared<const AccountApiTransportSettings>(std::move(settings))) {}

  // One authorized exchange; every status comes back as an answer.
  [[nodiscard]] runtime::Async<Expected<HttpAnswer, ApiError>> send(ApiRequest request) const;
  // `send` while the backend answers 503 "core_unavailable" (unless told to
  // stop on it) or "core_starting"; at most five sendings.
  [[nodiscard]] runtime::Async<Expected<HttpAnswer, ApiError>> send_with_retry(
      ApiRequest request, bool stop_on_core_unavailable) const;
  // `send_with_retry` (not stopping on an unavailable core), then the body.
  [[nodiscard]] runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> request(ApiRequest request) const;
  // One `send` of the path under the origin, then the body.
  [[nodiscard]] runtime::Async<Expected<std::vector<std::uint8_t>, ApiError>> call(
      HttpMethod method, ApiPath path, std::optional<std::vector<std::uint8_t>> body, BodyBound bound) const;

  // The retry of `send_with_retry` (not stopping on an unavailable core) over
  // the authorized exchange alone, without the screen-data listener and the
  // refusal report; then 200..299 gives the answer, any other status a
  // failure with the status and the body's "detail" text.
  [[nodiscard]] runtime::Async<Expected<HttpAnswer, ApiFailure>> send_authorized_with_retry(HttpRequest request,
                                                                                            BodyBound bound) const;

  // The port of the binding's fetches: a described request, retried as above.
  [[nodiscard]] std::string api_origin() const override;
  [[nodiscard]] runtime::Async<Expected<HttpAnswer, ApiError>> send_with_retry(HttpRequest request,
                                                                               BodyBound bound) override;

 private:
  std::shared_ptr<const AccountApiTransportSettings> settings_;
};

}  // namespace tavrin::client_protocol
