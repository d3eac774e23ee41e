#include "core/interpreter/src/readers/secure_nodes.h"

namespace tavrin::interpreter::definitions {

std::uint8_t secure_mark(std::string_view type, const json::JsonObject* literal_props) {
  if (type != "text_input" || literal_props == nullptr || literal_props->empty()) return 0;
  static constexpr std::string_view kSecretTypes[] = {"password",      "totp_secret",   "secret_value",
                                                      "one_time_code", "recovery_code", "credit_card_number",
                                                      "credit_card_security_code"};
  const json::JsonValue* secure = literal_props->get("secure");
  if (secure != nullptr && secure->as_bool() == std::optional<bool>(true)) return kSecureMark;
  const json::JsonValue* content_type = literal_props->get("content_type");
  if (content_type == nullptr || !content_type->is_string()) return 0;
  for (const std::string_view secret : kSecretTypes) {
    if (*content_type->as_str() == secret) return kSecureMark;
  }
  return 0;
}

}  // namespace tavrin::interpreter::definitions
