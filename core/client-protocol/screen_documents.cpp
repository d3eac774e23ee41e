#include "core/client-protocol/screen_documents.h"

#include <span>
#include <utility>

#include "core/base/json_text.h"
#include "core/client-protocol/answer_body_bounds.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {
namespace {

std::optional<std::string> header_copy(const HttpAnswer& answer, std::string_view lower_name) {
  const std::string* value = answer.head.header(lower_name);
  if (value == nullptr) return std::nullopt;
  return *value;
}

ScreenDocumentResult failed(ApiError error) { return ScreenFetchFailed{std::move(error)}; }

}  // namespace

runtime::Async<ScreenDocumentResult> fetch_screen_document(std::shared_ptr<const AccountApiTransport> transport,
                                                           ScreenFetch fetch) {
  ApiRequest request;
  request.method = HttpMethod::get;
  request.url = fetch.request.path.to_url(transport->api_origin(), fetch.request.query);
  if (fetch.language) request.headers.push_back({"X-Tavrin-Language", *fetch.language});
  if (fetch.entity_tag) request.headers.push_back({"If-None-Match", *fetch.entity_tag});
  request.bound = kAccountDocumentAnswerBound;
  auto sent = co_await transport->send_with_retry(std::move(request), false);
  if (!sent) co_return failed(std::move(sent.error()));
  HttpAnswer answer = std::move(*sent);
  std::optional<std::string> device_copy = header_copy(answer, "screen-data-device-copy");

  if (answer.head.status == 304 && fetch.entity_tag) {
    co_return ScreenNotModified{std::move(*fetch.entity_tag), std::move(device_copy)};
  }
  if (!answer.is_success()) {
    std::optional<std::span<const std::uint8_t>> body;
    if (answer.body) body = std::span<const std::uint8_t>(*answer.body);
    co_return failed(ApiError::from_status(answer.head.status, body));
  }
  std::optional<std::string> entity_tag = header_copy(answer, "etag");
  if (!answer.body) co_return failed(ApiError(ApiError::BodyOverBound{answer.head.status}));

  auto parse_job = [bytes = std::move(*answer.body)] {
    return json::parse(std::span<const std::uint8_t>(bytes));
  };
  auto parsed = co_await runtime::run_blocking(std::move(parse_job));
  if (!parsed || !*parsed) co_return failed(ApiError::invalid_response());
  co_return ScreenDocument{std::move(**parsed), std::move(entity_tag), std::move(device_copy)};
}

std::vector<PhoneCallRecord> handoff_records(const json::JsonValue& document) {
  std::vector<PhoneCallRecord> records;
  const json::JsonValue* items = document.get("items");
  const json::JsonArray* array = items != nullptr ? items->as_array() : nullptr;
  if (array == nullptr) return records;
  for (const auto& item : *array) {
    if (auto record = PhoneCallRecord::from_json(item)) records.push_back(std::move(*record));
  }
  return records;
}

struct HandoffList::Private {};

HandoffList::HandoffList(const Private&, std::shared_ptr<const AccountApiTransport> transport,
                         runtime::RuntimeHandle runtime, Tasks tasks)
    : transport_(std::move(transport)),
      runtime_(std::move(runtime)),
      tasks_(std::move(tasks)),
      published_(std::make_shared<const std::vector<PhoneCallRecord>>()) {}

std::shared_ptr<HandoffList> HandoffList::create(std::shared_ptr<const AccountApiTransport> transport,
                                                 runtime::RuntimeHandle runtime, Tasks tasks) {
  return std::make_shared<HandoffList>(Private{}, std::move(transport), std::move(runtime), std::move(tasks));
}

void HandoffList::trigger() {
  std::lock_guard lock(mutex_);
  if (state_ != 0) {
    state_ = 2;
    return;
  }
  state_ = 1;
  (void)tasks_.spawn_on(runtime_, run(weak_from_this()));
}

runtime::Async<std::optional<std::vector<PhoneCallRecord>>> HandoffList::pass(
    std::shared_ptr<const AccountApiTransport> transport) {
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 1) co_await runtime::sleep_for(duration_from_seconds(kAttemptPauseSeconds));
    auto request = ScreenRequest::for_source("handoffs", {}, "");
    if (request) {
      ScreenFetch fetch{std::move(*request), std::nullopt, std::nullopt};
      auto result = co_await fetch_screen_document(transport, std::move(fetch));
      if (auto* document = std::get_if<ScreenDocument>(&result)) co_return handoff_records(document->document);
      if (auto* failure = std::get_if<ScreenFetchFailed>(&result)) {
        if (std::holds_alternative<ApiError::BodyOverBound>(failure->error.value())) co_return std::nullopt;
      }
    }
  }
  co_return std::nullopt;
}

runtime::Async<void> HandoffList::run(std::weak_ptr<HandoffList> weak) {
  for (;;) {
    std::shared_ptr<const AccountApiTransport> transport;
    if (auto list = weak.lock()) transport = list->transport_;
    if (!transport) co_return;
    auto records = co_await pass(std::move(transport));
    auto list = weak.lock();
    if (!list) co_return;
    if (records) list->published_.send(std::make_shared<const std::vector<PhoneCallRecord>>(std::move(*records)));
    std::lock_guard lock(list->mutex_);
    if (list->state_ == 2) {
      list->state_ = 1;
      continue;
    }
    list->state_ = 0;
    co_return;
  }
}

}  // namespace tavrin::client_protocol
