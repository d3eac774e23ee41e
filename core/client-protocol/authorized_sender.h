#pragma once

// The account's authorized sender as the client runtime's requests see it:
// one request at a time with the login session's bearer token, over the
// account's transport, answering a user-confirmation challenge on the way. It
// never retries on its own. The account authorization implements it.
//
// Any thread; sends run on the calling task's runtime.

#include <cstdint>
#include <optional>
#include <string>

#include "core/base/expected.h"
#include "core/client-protocol/http_request.h"
#include "core/runtime/async.h"

namespace tavrin::client_protocol {

struct AuthorizationFailure {
  enum class Kind : std::uint8_t {
    refresh_failed = 0,
    session_ended = 1,
    app_key_unavailable = 2,
    transport = 3,
    user_confirmation = 4,
  };
  Kind kind = Kind::transport;
  // The transport failure's detail (kind transport only).
  std::optional<TransportErrorKind> transport;
  // A code text of the other kinds (logs only).
  std::string code;
};

class AuthorizedSender {
 public:
  virtual ~AuthorizedSender() = default;
  // Sends one request; the answer's body is absent when it grew past `bound`.
  [[nodiscard]] virtual runtime::Async<Expected<HttpAnswer, AuthorizationFailure>> send(HttpRequest request,
                                                                                         BodyBound bound) = 0;
};

}  // namespace tavrin::client_protocol
