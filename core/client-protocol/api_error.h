#pragma once

// The failure of one account API call and how an unsuccessful answer becomes
// one. Four cases: an authorization failure (carried here by its code), a
// rejection by the server (code and status), a local failure (a code such as
// "invalid_response" or "invalid_params"), and a body that grew past the
// call's bound (with its status).
//
// Plain values; no thread affinity.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin::client_protocol {

class ApiError {
 public:
  // TODO: carry the account authorization's own failure value once the
  // authorized account transport is built; until then its code stands for it.
  struct Authorization {
    std::string code;
  };
  struct Rejected {
    std::string code;
    std::uint16_t status = 0;
  };
  struct Local {
    std::string code;
  };
  struct BodyOverBound {
    std::uint16_t status = 0;
  };
  using Case = std::variant<Authorization, Rejected, Local, BodyOverBound>;

  explicit ApiError(Case value) : case_(std::move(value)) {}

  // `BodyOverBound` when the body was not kept, else `from_error_body`.
  [[nodiscard]] static ApiError from_status(std::uint16_t status,
                                            const std::optional<std::span<const std::uint8_t>>& body);
  // Always `Rejected`: the code is the error body's "error" text when it is a
  // text (even an empty one), else its "detail" text; an empty or missing
  // candidate gives "transport".
  [[nodiscard]] static ApiError from_error_body(std::uint16_t status,
                                                std::span<const std::uint8_t> body);
  [[nodiscard]] static ApiError invalid_response() { return ApiError(Local{"invalid_response"}); }
  [[nodiscard]] static ApiError invalid_params() { return ApiError(Local{"invalid_params"}); }

  [[nodiscard]] const Case& value() const { return case_; }
  // The code text: the server's code, the local code, "body_over_bound", or
  // the authorization's code.
  [[nodiscard]] std::string code() const;
  // The status received from the server: rejections and over-bound bodies
  // carry one, the other cases none.
  [[nodiscard]] std::optional<std::uint16_t> status() const;

  // The one snake_case code that callers keep, send and put into telemetry:
  // an authorization failure reduces to "cancelled" (the login session ended,
  // or the user cancelled the confirmation), "user_confirmation_unavailable",
  // "user_confirmation_failed" or "transport"; a rejection keeps the server's
  // code unchanged; a local failure keeps its code; an over-bound body is
  // "body_over_bound".
  [[nodiscard]] std::string into_code() &&;
  // A definite refusal by the server: a rejection or an over-bound body with
  // status 400, 403, 404, 410 or 422.
  [[nodiscard]] bool is_refusal() const;

 private:
  Case case_;
};

}  // namespace tavrin::client_protocol
