#include "core/client-protocol/login_answers.h"

#include <ostream>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

// A member that is a text, possibly empty.
std::optional<std::string> text_member(const json::JsonObject& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(*value->as_str());
}

std::optional<std::string> non_empty_text(const json::JsonObject& object, std::string_view key) {
  auto text = text_member(object, key);
  if (text && text->empty()) return std::nullopt;
  return text;
}

json::JsonObject object_of_body(const std::vector<std::uint8_t>& body) {
  auto parsed = json::parse(std::span<const std::uint8_t>(body));
  if (!parsed) return {};
  const json::JsonObject* object = parsed->as_object();
  return object != nullptr ? *object : json::JsonObject{};
}

bool is_request_id(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

LoginRouteFailure LoginRouteFailure::invalid_response() {
  LoginRouteFailure failure;
  failure.code = "invalid_response";
  failure.status = 200;
  return failure;
}

bool LoginRouteFailure::is_request_gone() const {
  return status.has_value() && !transport.has_value() && (code == "not_found" || code == "request_closed");
}

bool LoginRouteFailure::is_unexplained() const {
  return status.has_value() && code == "http_" + std::to_string(*status);
}

std::ostream& operator<<(std::ostream& out, const LoginRouteFailure& failure) {
  out << "LoginRouteFailure{" << failure.code;
  if (failure.status) out << " status=" << *failure.status;
  if (failure.transport) out << " transport=" << transport_error_word(*failure.transport);
  if (failure.body_over_bound) out << " over_bound";
  return out << "}";
}

std::ostream& operator<<(std::ostream& out, const LoginAnswer& answer) {
  return out << "LoginAnswer{user_id=" << answer.user_id << " token=<redacted> jwt=<redacted> sent_at="
             << answer.sent_at << "}";
}

std::ostream& operator<<(std::ostream& out, const LoginSessionTokens& tokens) {
  return out << "LoginSessionTokens{token=<redacted> jwt=<redacted> sent_at=" << tokens.sent_at << "}";
}

LoginRouteOutcome map_login_answer(const Expected<HttpAnswer, TransportError>& result) {
  if (!result) {
    LoginRouteFailure failure;
    failure.code = "transport";
    failure.transport = result.error().kind;
    return tl::unexpected(std::move(failure));
  }
  const HttpAnswer& answer = *result;
  const std::uint16_t status = answer.head.status;
  if (!answer.body) {
    LoginRouteFailure failure;
    failure.code = "body_over_bound";
    failure.status = status;
    failure.body_over_bound = true;
    return tl::unexpected(std::move(failure));
  }
  json::JsonObject object = object_of_body(*answer.body);
  if (answer.is_success()) return LoginRouteAnswer{std::move(object), 0};
  LoginRouteFailure failure;
  failure.code = text_member(object, "detail").value_or("http_" + std::to_string(status));
  failure.method = non_empty_text(object, "method");
  failure.reason = non_empty_text(object, "reason");
  failure.status = status;
  return tl::unexpected(std::move(failure));
}

std::optional<SecondFactorMethod> parse_second_factor_method(std::string_view name) {
  if (name == "totp") return SecondFactorMethod::totp;
  if (name == "sms") return SecondFactorMethod::sms;
  if (name == "recovery_code") return SecondFactorMethod::recovery_code;
  if (name == "sign_in_request") return SecondFactorMethod::sign_in_request;
  if (name == "passkey") return SecondFactorMethod::passkey;
  return std::nullopt;
}

std::string_view second_factor_method_name(SecondFactorMethod method) {
  switch (method) {
    case SecondFactorMethod::totp: return "totp";
    case SecondFactorMethod::sms: return "sms";
    case SecondFactorMethod::recovery_code: return "recovery_code";
    case SecondFactorMethod::sign_in_request: return "sign_in_request";
    case SecondFactorMethod::passkey: return "passkey";
  }
  return "totp";
}

json::JsonObject LoginGrant::to_json() const {
  json::JsonObject object;
  struct Writer {
    json::JsonObject& out;
    void operator()(const PhoneCode& grant) const {
      out.insert("kind", json::JsonValue::from_str("phone_code"));
      out.insert("pending_id", json::JsonValue::from_str(grant.pending_id));
      out.insert("code", json::JsonValue::from_str(grant.code));
    }
    void operator()(const SecondFactor& grant) const {
      out.insert("kind", json::JsonValue::from_str("second_factor"));
      out.insert("challenge_id", json::JsonValue::from_str(grant.challenge_id));
      out.insert("method", json::JsonValue::from_str(grant.method));
      out.insert("code", json::JsonValue::from_str(grant.code));
    }
    void operator()(const AuthorizationCode& grant) const {
      out.insert("kind", json::JsonValue::from_str("authorization_code"));
      out.insert("provider", json::JsonValue::from_str(grant.provider));
      out.insert("code", json::JsonValue::from_str(grant.code));
      out.insert("code_verifier", json::JsonValue::from_str(grant.code_verifier));
    }
  };
  std::visit(Writer{object}, value);
  return object;
}

Expected<LoginAnswer, LoginRouteFailure> read_issued_session(const json::JsonObject& answer,
                                                             std::int64_t sent_at) {
  auto user_id = non_empty_text(answer, "user_id");
  auto token = non_empty_text(answer, "login_session_token");
  auto jwt = non_empty_text(answer, "login_session_jwt");
  if (!user_id || !token || !jwt) return tl::unexpected(LoginRouteFailure::invalid_response());
  return LoginAnswer{std::move(*user_id), std::move(*token), std::move(*jwt), sent_at};
}

Expected<LoginSessionOutcome, LoginRouteFailure> read_login_session_outcome(const LoginRouteAnswer& answer) {
  const json::JsonObject& object = answer.object;
  const auto status = text_member(object, "status");
  if (!status) return tl::unexpected(LoginRouteFailure::invalid_response());
  if (*status == "issued") {
    auto issued = read_issued_session(object, answer.sent_at);
    if (!issued) return tl::unexpected(std::move(issued.error()));
    return LoginSessionOutcome(std::move(*issued));
  }
  if (*status == "phone_verification_required") {
    auto ticket = non_empty_text(object, "identity_ticket");
    if (!ticket) return tl::unexpected(LoginRouteFailure::invalid_response());
    return LoginSessionOutcome(PhoneVerificationRequired{std::move(*ticket)});
  }
  if (*status == "second_factor_required") {
    const json::JsonValue* methods_value = object.get("methods");
    const json::JsonArray* methods = methods_value != nullptr ? methods_value->as_array() : nullptr;
    if (methods == nullptr) return tl::unexpected(LoginRouteFailure::invalid_response());
    SecondFactorRequired required;
    for (const json::JsonValue& element : *methods) {
      const auto name = element.as_str();
      if (!name) continue;
      if (const auto method = parse_second_factor_method(*name)) required.methods.push_back(*method);
    }
    auto challenge = read_challenge_id(object);
    if (!challenge || required.methods.empty()) return tl::unexpected(LoginRouteFailure::invalid_response());
    required.challenge_id = std::move(*challenge);
    required.phone = non_empty_text(object, "phone");
    return LoginSessionOutcome(std::move(required));
  }
  return tl::unexpected(LoginRouteFailure::invalid_response());
}

Expected<LoginSessionTokens, LoginRouteFailure> read_refreshed_tokens(const LoginRouteAnswer& answer) {
  auto jwt = non_empty_text(answer.object, "login_session_jwt");
  auto token = non_empty_text(answer.object, "login_session_token");
  if (!jwt || !token) return tl::unexpected(LoginRouteFailure::invalid_response());
  return LoginSessionTokens{std::move(*jwt), std::move(*token), answer.sent_at};
}

Expected<SignInRequestAnswer, LoginRouteFailure> read_sign_in_request_answer(const json::JsonObject& answer) {
  auto id = text_member(answer, "request_id");
  auto token = non_empty_text(answer, "request_token");
  if (!id || !is_request_id(*id) || !token) return tl::unexpected(LoginRouteFailure::invalid_response());
  return SignInRequestAnswer{std::move(*id), std::move(*token), non_empty_text(answer, "wait_text")};
}

std::optional<SignInRequestState> parse_sign_in_request_state(std::string_view name) {
  static constexpr std::string_view kNames[] = {"pending",   "approved", "matured", "denied",
                                                "cancelled", "expired",  "redeemed"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (name == kNames[i]) return static_cast<SignInRequestState>(i);
  }
  return std::nullopt;
}

Expected<SignInRequestState, LoginRouteFailure> read_sign_in_request_state(const json::JsonObject& answer) {
  const auto name = text_member(answer, "state");
  const auto state = name ? parse_sign_in_request_state(*name) : std::nullopt;
  if (!state) return tl::unexpected(LoginRouteFailure::invalid_response());
  return *state;
}

std::optional<std::string> read_challenge_id(const json::JsonObject& answer) {
  return non_empty_text(answer, "challenge_id");
}

}  // namespace tavrin::client_protocol
