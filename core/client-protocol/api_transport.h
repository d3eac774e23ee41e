#pragma once

// The account API transport as the binding's fetches see it: one per signed-in
// account, adding the login session's authorization and the client headers,
// answering user-confirmation challenges and retrying after transport failures
// and Retry-After answers. Callers hold it weakly.
//
// Any thread may call it; sends run on the calling task's runtime.
//
// TODO: the account API client implements this port with its authorizer,
// user confirmation and retry schedule; until it lands, only test doubles do.

#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/api_error.h"
#include "core/client-protocol/http_request.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

// The request class of the account's data reads, and its answer bound.
inline constexpr std::string_view kAccountDocumentClass = "account_document";
inline constexpr std::uint64_t kAccountDocumentBound = 16'777'216;

class ApiTransport {
 public:
  virtual ~ApiTransport() = default;

  // The active environment's API origin text, as it is.
  [[nodiscard]] virtual std::string api_origin() const = 0;

  // One call, retried as the transport's schedule says. A body larger than
  // `bound` comes back absent. Honours cancellation.
  [[nodiscard]] virtual runtime::Async<Expected<HttpAnswer, ApiError>> send_with_retry(
      HttpRequest request, BodyBound bound) = 0;
};

}  // namespace tavrin::client_protocol
