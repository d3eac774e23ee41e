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

}  // namespace tavrin::client_protocol
