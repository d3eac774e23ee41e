#include "core/client-protocol/call_requests.h"

#include <utility>

#include "core/base/json_text.h"

namespace tavrin::client_protocol {
namespace {

using Outcome = Expected<void, RequestFailure>;

runtime::Async<Outcome> send_call(std::shared_ptr<const AccountApiTransport> transport, ApiRequest request,
                                  bool read_start_answer) {
  auto sent = co_await transport->send(std::move(request));
  if (!sent) co_return tl::unexpected(RequestFailure::from_api_error(std::move(sent.error())));
  auto body = into_success_body(std::move(*sent));
  if (!body) co_return tl::unexpected(RequestFailure::from_api_error(std::move(body.error())));
  if (!read_start_answer) co_return Outcome{};
  co_return read_call_start_answer(std::span<const std::uint8_t>(*body));
}

}  // namespace

Expected<void, RequestFailure> read_call_start_answer(std::span<const std::uint8_t> body) {
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return tl::unexpected(RequestFailure::from_code("invalid_response"));
  const json::JsonValue* status = parsed->get("status");
  if (status != nullptr && status->as_str() == std::optional<std::string_view>("ok")) return {};
  const json::JsonValue* error = parsed->get("error");
  if (error != nullptr && error->as_str()) return tl::unexpected(RequestFailure::from_code(std::string(*error->as_str())));
  return tl::unexpected(RequestFailure::from_code("invalid_response"));
}

runtime::Async<Outcome> CallRequests::start(std::string call_id, std::optional<std::string> context_ref) const {
  json::JsonObject body;
  body.insert("call_id", json::JsonValue::from_string(std::move(call_id)));
  body.insert("kind", json::JsonValue::from_str("voice"));
  if (context_ref) body.insert("context_ref", json::JsonValue::from_string(std::move(*context_ref)));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(body)));
  ApiRequest request;
  request.method = HttpMethod::post;
  request.url = ApiPath::parse("api/call").to_url(transport_->api_origin());
  request.body = std::vector<std::uint8_t>(text.begin(), text.end());
  return send_call(transport_, std::move(request), true);
}

runtime::Async<Outcome> CallRequests::end(std::string call_id) const {
  auto path = ApiPath::push_segment(ApiPath::parse("api/call"), call_id);
  if (!path) {
    auto refused = []() -> runtime::Async<Outcome> {
      co_return tl::unexpected(RequestFailure::from_code("invalid_params"));
    };
    return refused();
  }
  ApiRequest request;
  request.method = HttpMethod::del;
  request.url = path->to_url(transport_->api_origin());
  return send_call(transport_, std::move(request), false);
}

}  // namespace tavrin::client_protocol
