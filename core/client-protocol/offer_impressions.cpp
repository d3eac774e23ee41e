#include "core/client-protocol/offer_impressions.h"

#include <utility>

#include "core/base/json_text.h"
#include "core/runtime/clock.h"

namespace tavrin::client_protocol {
namespace {

runtime::Async<void> flush_later(std::weak_ptr<OfferImpressions> weak) {
  co_await runtime::sleep_for(OfferImpressions::kDelay);
  if (auto impressions = weak.lock()) impressions->flush();
}

}  // namespace

std::shared_ptr<OfferImpressions> OfferImpressions::create(runtime::RuntimeHandle runtime, Tasks tasks,
                                                           std::shared_ptr<const AccountApiTransport> transport) {
  return std::shared_ptr<OfferImpressions>(new OfferImpressions(std::move(runtime), std::move(tasks), std::move(transport)));
}

void OfferImpressions::note(std::string_view offer_id) {
  std::lock_guard lock(mutex_);
  if (!seen_.emplace(offer_id).second) return;
  pending_.emplace_back(offer_id);
  if (!delay_) delay_ = tasks_.spawn_on(runtime_, flush_later(weak_from_this()));
}

void OfferImpressions::flush() {
  std::vector<std::string> ids;
  {
    std::lock_guard lock(mutex_);
    // Aborting the delay from inside its own task is harmless: it is ending.
    if (delay_) delay_->abort();
    delay_.reset();
    ids.swap(pending_);
  }
  if (ids.empty()) return;
  tasks_.spawn_on(runtime_, send_impressions(transport_, std::move(ids)));
}

runtime::Async<void> send_impressions(std::shared_ptr<const AccountApiTransport> transport,
                                      std::vector<std::string> offer_ids) {
  json::JsonArray ids;
  for (auto& id : offer_ids) ids.push_back(json::JsonValue::from_string(std::move(id)));
  json::JsonObject body;
  body.insert("offer_ids", json::JsonValue::from_vec(std::move(ids)));
  const std::string text = json::to_text(json::JsonValue::from_object(std::move(body)));
  ApiRequest request;
  request.method = HttpMethod::post;
  request.url = ApiPath::parse("api/offers/impressions").to_url(transport->api_origin());
  request.body = std::vector<std::uint8_t>(text.begin(), text.end());
  request.bound = kAccountAnswerBound;
  auto sent = co_await transport->send(std::move(request));
  // Impressions are not retried: a failed batch is lost.
  if (sent) (void)into_success_body(std::move(*sent));
}

}  // namespace tavrin::client_protocol
