#pragma once

// What the backend client makes of an answer's status: the body of a
// successful answer or a status failure, and the rejection code the chat
// models keep for a client error.
//
// Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/client-protocol/http_request.h"
#include "core/client-protocol/transport_helpers.h"

namespace tavrin::client_protocol {

// A status failure as `status_failure` fills it: the status, the code "http_"
// and the status in decimal, and the body's non-empty "detail" text.
struct StatusFailure {
  ApiFailure failure;
};

// 200..299: the body (none when the answer had none); any other status: the
// status failure.
[[nodiscard]] std::variant<std::optional<std::vector<std::uint8_t>>, StatusFailure> status_failure(HttpAnswer answer);

// For a status failure of 400..499: 404 "not_member"; 408 and 429 nothing;
// any other status the detail when there is one, else "rejected". Nothing
// for other statuses.
[[nodiscard]] std::optional<std::string> rejection_code(const StatusFailure& failure);

}  // namespace tavrin::client_protocol
