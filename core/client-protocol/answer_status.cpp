#include "core/client-protocol/answer_status.h"

#include "core/base/json_text.h"

namespace tavrin::client_protocol {

std::variant<std::optional<std::vector<std::uint8_t>>, StatusFailure> status_failure(HttpAnswer answer) {
  const std::uint16_t status = answer.head.status;
  if (answer.is_success()) return std::move(answer.body);
  StatusFailure out;
  out.failure.code = "http_" + std::to_string(status);
  out.failure.status = status;
  if (answer.body) {
    auto parsed = json::parse(std::span<const std::uint8_t>(*answer.body));
    const json::JsonValue* detail = parsed && parsed->is_object() ? parsed->get("detail") : nullptr;
    const auto text = detail == nullptr ? std::nullopt : detail->as_str();
    if (text && !text->empty()) out.failure.detail = std::string(*text);
  }
  return out;
}

std::optional<std::string> rejection_code(const StatusFailure& failure) {
  const std::uint16_t status = failure.failure.status.value_or(0);
  if (status < 400 || status > 499) return std::nullopt;
  if (status == 404) return std::string("not_member");
  if (status == 408 || status == 429) return std::nullopt;
  return failure.failure.detail.value_or("rejected");
}

}  // namespace tavrin::client_protocol
