#include "core/client-protocol/account_data_requests.h"

#include <utility>
#include <vector>

#include "core/base/json_text.h"
#include "core/runtime/race.h"

namespace tavrin::client_protocol {
namespace {

std::vector<std::uint8_t> json_body(const json::JsonValue& value) {
  const std::string text = json::to_text(value);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

runtime::Async<Expected<void, ApiError>> send_and_drop(std::shared_ptr<const AccountApiTransport> transport,
                                                       std::optional<ApiPath> path, HttpMethod method,
                                                       std::optional<std::vector<std::uint8_t>> body) {
  if (!path) co_return tl::unexpected(ApiError::invalid_params());
  auto answer = co_await transport->call(method, std::move(*path), std::move(body), kAccountAnswerBound);
  if (!answer) co_return tl::unexpected(std::move(answer.error()));
  co_return Expected<void, ApiError>{};
}

}  // namespace

runtime::Async<Expected<void, ApiError>> send_offer_request(std::shared_ptr<const AccountApiTransport> transport,
                                                            std::optional<ApiPath> path, HttpMethod method) {
  return send_and_drop(std::move(transport), std::move(path), method, std::nullopt);
}

runtime::Async<Expected<void, ApiError>> send_relation_request(std::shared_ptr<const AccountApiTransport> transport,
                                                               std::optional<ApiPath> path, HttpMethod method,
                                                               std::optional<json::JsonValue> value) {
  std::optional<std::vector<std::uint8_t>> body;
  if (value) body = json_body(*value);
  return send_and_drop(std::move(transport), std::move(path), method, std::move(body));
}

namespace {

runtime::Async<Expected<void, RequestFailure>> remove_path(std::shared_ptr<const AccountApiTransport> transport,
                                                           std::optional<ApiPath> path) {
  auto sent = co_await send_and_drop(std::move(transport), std::move(path), HttpMethod::del, std::nullopt);
  if (!sent) co_return tl::unexpected(RequestFailure::from_api_error(std::move(sent.error())));
  co_return Expected<void, RequestFailure>{};
}

runtime::Async<Expected<void, RequestFailure>> send_account(std::shared_ptr<const AccountApiTransport> transport,
                                                            AccountDataRequests::Adopt adopt,
                                                            std::optional<ApiPath> path, HttpMethod method,
                                                            json::JsonObject object) {
  if (!path) co_return tl::unexpected(RequestFailure::from_code("invalid_params"));
  auto body = json_body(json::JsonValue::from_object(std::move(object)));
  auto answer = co_await transport->call(method, std::move(*path), std::move(body), kAccountDocumentAnswerBound);
  if (!answer) co_return tl::unexpected(RequestFailure::from_api_error(std::move(answer.error())));
  auto parsed = json::parse(std::span<const std::uint8_t>(*answer));
  std::optional<AccountAnswer> account;
  if (parsed) account = AccountAnswer::from_json(&*parsed);
  if (!account) co_return tl::unexpected(RequestFailure::from_code("invalid_response"));
  if (adopt) adopt(std::move(*account));
  co_return Expected<void, RequestFailure>{};
}

}  // namespace

runtime::Async<Expected<void, RequestFailure>> AccountDataRequests::remove(std::optional<ApiPath> path) const {
  return remove_path(transport_, std::move(path));
}

runtime::Async<Expected<void, RequestFailure>> AccountDataRequests::send_for_account(std::optional<ApiPath> path,
                                                                                     HttpMethod method,
                                                                                     json::JsonObject object) const {
  return send_account(transport_, adopt_, std::move(path), method, std::move(object));
}

runtime::Async<SiteIconOutcome> fetch_site_icon(std::shared_ptr<const AccountApiTransport> transport,
                                                std::string site_key) {
  auto path = ApiPath::with_segment(ApiPath::parse("api/site-icons"), site_key);
  if (!path) co_return tl::unexpected(ApiError::invalid_params());
  auto answer = co_await transport->call(HttpMethod::get, std::move(*path), std::nullopt, kSiteIconBound);
  co_return site_icon_answer(std::move(answer));
}

void SiteIcons::fetch(std::string site_key, Completion completion) const {
  auto work = [](std::shared_ptr<const AccountApiTransport> transport, std::shared_ptr<runtime::StopCondition> stop,
                 std::string key, Completion done) -> runtime::Async<void> {
    if (stop && stop->is_stopped()) co_return;
    std::optional<SiteIconOutcome> outcome;
    auto fetching = fetch_site_icon(std::move(transport), std::move(key));
    if (stop) {
      outcome = co_await runtime::race_stop(stop, std::move(fetching));
    } else {
      outcome = co_await std::move(fetching);
    }
    if (!outcome) co_return;
    done(std::move(*outcome));
  };
  tasks_.spawn(work(transport_, core_stop_, std::move(site_key), std::move(completion)));
}

}  // namespace tavrin::client_protocol
