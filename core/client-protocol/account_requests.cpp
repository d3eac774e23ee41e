#include "core/client-protocol/account_requests.h"

#include "core/base/json_text.h"
#include "core/client-protocol/jwt_claims.h"

namespace tavrin::client_protocol {
namespace {

// The body as a JSON object, when it is one.
std::optional<json::JsonObject> body_object(const HttpAnswer& answer) {
  if (!answer.body) return std::nullopt;
  auto parsed = json::parse(std::span<const std::uint8_t>(*answer.body));
  if (!parsed) return std::nullopt;
  const json::JsonObject* object = parsed->as_object();
  if (object == nullptr) return std::nullopt;
  return *object;
}

std::optional<std::string> text_of(const json::JsonObject& object, std::string_view key) {
  const json::JsonValue* value = object.get(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(*value->as_str());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void apply_client_headers(const ClientContext& client, HttpRequest& request) {
  for (auto& [name, value] : client_and_language_headers(client)) {
    request.headers.set_default(name, std::move(value));
  }
}

Expected<HttpRequest, AuthorizationError> authorized_http_request(const std::optional<std::string>& account_id,
                                                                  HttpRequest request,
                                                                  std::string_view authorization) {
  request.headers.set_text("Authorization", authorization);
  if (!account_id) return request;
  std::string_view jwt = authorization;
  if (jwt.size() > 6 && jwt.substr(0, 7) == "Bearer ") jwt.remove_prefix(7);
  // Tokens of other issuers pad their base64; the subject check reads past it.
  std::string unpadded(jwt);
  if (const auto first = unpadded.find('.'); first != std::string::npos) {
    if (const auto second = unpadded.find('.', first + 1); second != std::string::npos) {
      std::size_t end = second;
      while (end > first + 1 && unpadded[end - 1] == '=') --end;
      unpadded.erase(end, second - end);
    }
  }
  const auto claims = jwt_claims(unpadded);
  const auto subject = claims ? jwt_subject(*claims) : std::nullopt;
  if (!subject || *subject != *account_id) {
    return tl::unexpected(AuthorizationError(AuthorizationError::SessionEnded{}));
  }
  return request;
}

bool is_update_required(const HttpAnswer& answer) {
  if (answer.head.status != 403) return false;
  const auto object = body_object(answer);
  return object && text_of(*object, "detail") == "update_required";
}

bool issued_for_this_client(const ClientContext& client, std::string_view authorization) {
  std::string_view jwt = authorization;
  if (const auto stripped = bearer_jwt(authorization)) jwt = *stripped;
  const auto claims = jwt_claims(jwt);
  if (!claims) return false;
  const auto abd = text_of(*claims, "abd");
  return abd && *abd == client.platform + ":" + client.build;
}

ConfirmationDemand read_confirmation_challenge(const HttpAnswer& answer) {
  if (answer.head.status != 403) return NoDemand{};
  const auto object = body_object(answer);
  if (!object) return NoDemand{};
  const auto detail = text_of(*object, "detail");
  if (detail == "user_confirmation_unavailable") return ConfirmationUnavailable{};
  if (detail == "user_confirmation_required") {
    if (auto challenge = text_of(*object, "challenge")) return ConfirmationRequired{std::move(*challenge)};
  }
  return NoDemand{};
}

std::vector<std::string> screen_data_names(std::string_view value) {
  std::vector<std::string> names;
  while (true) {
    const auto comma = value.find(',');
    std::string_view piece = value.substr(0, comma);
    while (!piece.empty() && is_space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_space(piece.back())) piece.remove_suffix(1);
    if (!piece.empty()) names.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return names;
}

bool has_body(const HttpAnswer& answer) { return !answer.body || !answer.body->empty(); }

}  // namespace tavrin::client_protocol
