#include "core/client-protocol/api_error.h"

#include <string_view>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {

ApiError ApiError::from_status(std::uint16_t status,
                               const std::optional<std::span<const std::uint8_t>>& body) {
  if (!body) return ApiError(BodyOverBound{status});
  return from_error_body(status, *body);
}

ApiError ApiError::from_error_body(std::uint16_t status, std::span<const std::uint8_t> body) {
  std::string code;
  if (auto parsed = json::parse(body)) {
    if (const json::JsonObject* object = parsed->as_object()) {
      const json::JsonValue* error = object->get("error");
      const json::JsonValue* detail = object->get("detail");
      if (error != nullptr && error->is_string()) {
        code = std::string(*error->as_str());
      } else if (detail != nullptr && detail->is_string()) {
        code = std::string(*detail->as_str());
      }
    }
  }
  if (code.empty()) code = "transport";
  return ApiError(Rejected{std::move(code), status});
}

std::string ApiError::code() const {
  struct Visitor {
    std::string operator()(const Authorization& a) const { return a.code; }
    std::string operator()(const Rejected& r) const { return r.code; }
    std::string operator()(const Local& l) const { return l.code; }
    std::string operator()(const BodyOverBound&) const { return "body_over_bound"; }
  };
  return std::visit(Visitor{}, case_);
}

std::optional<std::uint16_t> ApiError::status() const {
  if (const auto* rejected = std::get_if<Rejected>(&case_)) return rejected->status;
  if (const auto* over = std::get_if<BodyOverBound>(&case_)) return over->status;
  return std::nullopt;
}

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The code of an authorization failure, from the authorization's own code
// text: the session-ended case, the user-confirmation cases by their codes
// (with or without a ":" payload), and "transport" for the rest (refresh
// failures, transport kinds, an unavailable authorization).
std::string authorization_code(std::string_view code) {
  if (code == "session_ended") return "cancelled";
  if (!starts_with(code, "user_confirmation_")) return "transport";
  const std::string_view name = code.substr(0, code.find(':'));
  if (name == "user_confirmation_cancelled") return "cancelled";
  if (name == "user_confirmation_key_not_made" || name == "user_confirmation_key_unavailable" ||
      name == "user_confirmation_key_item_unparsed" || name == "user_confirmation_key_lost") {
    return "user_confirmation_unavailable";
  }
  return "user_confirmation_failed";
}

}  // namespace

std::string ApiError::into_code() && {
  if (auto* authorization = std::get_if<Authorization>(&case_)) return authorization_code(authorization->code);
  if (auto* rejected = std::get_if<Rejected>(&case_)) return std::move(rejected->code);
  if (auto* local = std::get_if<Local>(&case_)) return std::move(local->code);
  return "body_over_bound";
}

bool ApiError::is_refusal() const {
  if (std::holds_alternative<Authorization>(case_) || std::holds_alternative<Local>(case_)) return false;
  const std::uint16_t s = status().value_or(0);
  return s == 400 || s == 403 || s == 404 || s == 410 || s == 422;
}

}  // namespace tavrin::client_protocol
