#include "core/client-protocol/account_data_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/json_text.h"
#include "core/client-protocol/room_key.h"
#include "core/client-protocol/testing/png_fixture.h"
#include "core/client-protocol/testing/signed_in_fixture.h"

namespace tavrin::client_protocol {
namespace {

class AccountDataRequestsTest : public testing::SignedInTest {
 protected:
  // The routed requests the data routes saw, oldest first.
  std::vector<json::JsonValue> data_log() {
    std::vector<json::JsonValue> out;
    const json::JsonValue log = control("/_test/data/log");
    if (const auto* items = log.as_array()) out.assign(items->begin(), items->end());
    return out;
  }
  static std::string text_of(const json::JsonValue& entry, const char* key) {
    const json::JsonValue* value = entry.get(key);
    return value != nullptr && value->as_str() ? std::string(*value->as_str()) : std::string();
  }
  AccountDataRequests data(std::vector<AccountAnswer>* adopted) {
    return AccountDataRequests(account_transport(),
                               [adopted](AccountAnswer answer) { adopted->push_back(std::move(answer)); });
  }
};

TEST_F(AccountDataRequestsTest, OfferAndRelationSendsDropTheirAnswer) {
  (void)control("/_test/data/plan?status=204&body=");
  auto offer = ApiPath::push_path(ApiPath::parse("api/offers"), "o 1/reject");
  auto sent = runtime_.run(send_offer_request(account_transport(), offer, HttpMethod::post));
  EXPECT_TRUE(sent.has_value());

  json::JsonObject reason;
  reason.insert("reason", json::JsonValue::from_str("spam"));
  auto report = ApiPath::push_path(ApiPath::parse("api/users"), "u-9/report");
  auto reported = runtime_.run(send_relation_request(account_transport(), report, HttpMethod::post,
                                                     json::JsonValue::from_object(std::move(reason))));
  EXPECT_TRUE(reported.has_value());
  auto blocked = runtime_.run(
      send_relation_request(account_transport(), ApiPath::parse("api/friends/blocked"), HttpMethod::get, {}));
  EXPECT_TRUE(blocked.has_value());

  const auto log = data_log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(text_of(log[0], "target"), "/api/offers/o%201/reject");
  EXPECT_EQ(text_of(log[0], "body"), "");
  EXPECT_EQ(text_of(log[1], "target"), "/api/users/u-9/report");
  EXPECT_EQ(text_of(log[1], "content_type"), "application/json");
  EXPECT_EQ(text_of(log[1], "body"), R"({"reason":"spam"})");
  EXPECT_EQ(text_of(log[2], "method"), "GET");
  EXPECT_EQ(text_of(log[2], "body"), "");
}

TEST_F(AccountDataRequestsTest, FailuresComeBackUnchangedAndOnce) {
  // A dropped body over its bound still fails; a 503 is not waited out.
  (void)control("/_test/data/plan?status=200&size=65537");
  auto over =
      runtime_.run(send_offer_request(account_transport(), ApiPath::parse("api/offers/a/seen"), HttpMethod::post));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code(), "body_over_bound");

  (void)control("/_test/data/plan?status=503&body=%7B%22error%22%3A%22core_unavailable%22%7D");
  auto unavailable = runtime_.run(
      send_relation_request(account_transport(), ApiPath::parse("api/friends/blocked"), HttpMethod::get, {}));
  ASSERT_FALSE(unavailable.has_value());
  EXPECT_EQ(unavailable.error().code(), "core_unavailable");
  EXPECT_EQ(unavailable.error().status(), 503);
  EXPECT_EQ(data_log().size(), 2u);

  auto unsent = runtime_.run(send_offer_request(account_transport(), std::nullopt, HttpMethod::post));
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error().code(), "invalid_params");
  EXPECT_EQ(data_log().size(), 2u);
}

TEST_F(AccountDataRequestsTest, DeletionsAndAccountSends) {
  std::vector<AccountAnswer> adopted;
  auto requests = data(&adopted);

  // A path that could not be made never reaches the network.
  auto refused = runtime_.run(requests.remove(ApiPath::push_segment(ApiPath::parse("api/connections"), "..")));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "invalid_params");
  auto refused_send = runtime_.run(requests.send_for_account(std::nullopt, HttpMethod::put, {}));
  ASSERT_FALSE(refused_send.has_value());
  EXPECT_EQ(refused_send.error().code, "invalid_params");
  EXPECT_TRUE(data_log().empty());

  auto removed = runtime_.run(requests.remove(ApiPath::push_path(ApiPath::parse("api/integrations"), "cal/k1")));
  EXPECT_TRUE(removed.has_value());

  json::JsonObject settings;
  settings.insert("voice", json::JsonValue::from_str("calm"));
  auto sent = runtime_.run(
      requests.send_for_account(ApiPath::parse("api/character/settings"), HttpMethod::patch, std::move(settings)));
  EXPECT_TRUE(sent.has_value());
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(json::to_text(adopted[0].document), R"({"user_id":"user-p1","rev":2})");

  const auto log = data_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(text_of(log[0], "method"), "DELETE");
  EXPECT_EQ(text_of(log[0], "target"), "/api/integrations/cal/k1");
  EXPECT_EQ(text_of(log[1], "method"), "PATCH");
  EXPECT_EQ(text_of(log[1], "body"), R"({"voice":"calm"})");

  // Over the account document's bound, or not an account answer: nothing
  // is adopted.
  (void)control("/_test/data/plan?status=200&size=16777217");
  auto over = runtime_.run(requests.send_for_account(ApiPath::parse("api/notification-settings"), HttpMethod::put, {}));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().code, "body_over_bound");
  (void)control("/_test/data/plan?status=200&body=%5B%5D");
  auto not_object = runtime_.run(requests.send_for_account(ApiPath::parse("api/issue-reports"), HttpMethod::post, {}));
  ASSERT_FALSE(not_object.has_value());
  EXPECT_EQ(not_object.error().code, "invalid_response");
  (void)control("/_test/data/plan?status=409&body=%7B%22detail%22%3A%22stale%22%7D");
  auto rejected = runtime_.run(requests.send_for_account(ApiPath::parse("api/character/body"), HttpMethod::put, {}));
  ASSERT_FALSE(rejected.has_value());
  EXPECT_EQ(rejected.error().code, "stale");
  EXPECT_EQ(adopted.size(), 1u);
}

std::string base64_png(std::uint32_t side) {
  const std::vector<std::uint8_t> png = testing::png_of(side, side);
  const std::string out = room_key::base64_encode(png);
  std::string escaped;
  for (const char c : out) escaped += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
  return escaped;
}

TEST_F(AccountDataRequestsTest, SiteIconOutcomes) {
  (void)control("/_test/data/plan?status=200&body_b64=" + base64_png(32));
  auto icon = runtime_.run(fetch_site_icon(account_transport(), "example.com"));
  ASSERT_TRUE(icon.has_value());
  EXPECT_TRUE(icon->has_value());

  (void)control("/_test/data/plan?status=404&body=%7B%22error%22%3A%22not_found%22%7D");
  auto none = runtime_.run(fetch_site_icon(account_transport(), "missing.example"));
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());

  (void)control("/_test/data/plan?status=404&body=%7B%22error%22%3A%22gone%22%7D");
  auto gone = runtime_.run(fetch_site_icon(account_transport(), "gone.example"));
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code(), "gone");

  (void)control("/_test/data/plan?status=200&body_b64=" + base64_png(129));
  auto big = runtime_.run(fetch_site_icon(account_transport(), "big.example"));
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().code(), "invalid_response");

  auto unsent = runtime_.run(fetch_site_icon(account_transport(), ".."));
  ASSERT_FALSE(unsent.has_value());
  EXPECT_EQ(unsent.error().code(), "invalid_params");

  const auto log = data_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(text_of(log[0], "target"), "/api/site-icons/example.com");
}

TEST_F(AccountDataRequestsTest, SiteIconCompletionRunsOnceUnlessTheCoreStopped) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<SiteIconOutcome> outcomes;
  auto complete = [&](SiteIconOutcome outcome) {
    {
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(outcome));
    }
    changed.notify_all();
  };
  auto stop = std::make_shared<testing::SettableScopeEnd>();
  Tasks tasks;
  SiteIcons icons(account_transport(), tasks, stop);

  (void)control("/_test/data/plan?status=422&body=%7B%22error%22%3A%22invalid_host%22%7D");
  runtime_.run([&]() -> runtime::Async<void> {
    icons.fetch("bad.example", complete);
    co_return;
  }());
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return !outcomes.empty(); }));
  }

  stop->end();
  runtime_.run([&]() -> runtime::Async<void> {
    icons.fetch("late.example", complete);
    co_return;
  }());
  runtime_.run(tasks.shutdown());
  std::lock_guard lock(mutex);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].has_value());
  EXPECT_FALSE(outcomes[0]->has_value());
  EXPECT_EQ(data_log().size(), 1u);
}

}  // namespace
}  // namespace tavrin::client_protocol
