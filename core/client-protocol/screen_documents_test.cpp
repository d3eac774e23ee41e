#include "core/client-protocol/screen_documents.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/signed_in_fixture.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;

json::JsonValue json_of(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : json::JsonValue{};
}

TEST(ScreenSourcesTest, SourcesBecomeTheirRequests) {
  struct Case {
    std::string source;
    std::map<std::string, std::string> parameters;
    std::optional<std::string> url;  // under "o"
  };
  const Case cases[] = {
      {"vault", {{"x", "1"}}, "o/api/vault"},
      {"bubble", {{"path", "a b/c"}}, "o/api/bubbles/a%20b/c"},
      {"bubble", {}, "o/api/bubbles/"},
      {"bubble", {{"path", "a/../b"}}, std::nullopt},
      {"bubbles", {{"date", "2026-01-02"}, {"cursor", ""}}, "o/api/bubbles?date=2026-01-02"},
      {"bubbles", {{"cursor", "c"}, {"date", "d"}}, "o/api/bubbles?cursor=c&date=d"},
      {"bubbles", {}, "o/api/bubbles"},
      {"profile", {}, "o/api/profile?region="},
      {"phone_call", {}, "o/api/phone-calls/"},
      {"phone_call", {{"call_id", "c/1"}}, "o/api/phone-calls/c%2F1"},
      {"handle_check", {}, "o/api/profile/handle/check?handle="},
      {"character_avatar_history", {}, "o/api/character/avatar/history"},
      {"notification_settings", {}, "o/api/notification-settings"},
      {"friends list", {{"z", "1"}, {"a", "2"}, {"m", ""}}, "o/api/screens/friends%20list?a=2&z=1"},
      {"..", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto request = ScreenRequest::for_source(c.source, c.parameters, c.source == "profile" ? "" : "KR");
    std::optional<std::string> url;
    if (request) url = request->path.to_url("o", request->query);
    EXPECT_EQ(url, c.url) << c.source;
  }
  auto profile = ScreenRequest::for_source("profile", {}, "KR");
  EXPECT_EQ(profile->path.to_url("o", profile->query), "o/api/profile?region=KR");
}

TEST(ScreenSourcesTest, PhoneCallRecordsReadLeniently) {
  auto full = PhoneCallRecord::from_json(json_of(
      R"({"name":"n","state":"waiting","title":"t","requested_at_epoch_ms":5,"finished_at_epoch_ms":7,)"
      R"("latest_log_text":"l","latest_log_kind":"report","phone_call_id":"p"})"));
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->state, PhoneCallState::waiting);
  EXPECT_EQ(full->requested_at_ms, 5u);
  EXPECT_EQ(full->finished_at_ms, 7u);
  EXPECT_FALSE(full->latest_log_is_not_report);
  EXPECT_EQ(full->phone_call_id, "p");

  auto lenient = PhoneCallRecord::from_json(json_of(
      R"({"name":"n","state":"canceled","requested_at_epoch_ms":-5,"finished_at_epoch_ms":1.5,)"
      R"("title":3,"latest_log_text":"l"})"));
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->state, PhoneCallState::canceled);
  EXPECT_FALSE(lenient->requested_at_ms || lenient->finished_at_ms || lenient->title);
  EXPECT_TRUE(lenient->latest_log_is_not_report);
  auto no_log = PhoneCallRecord::from_json(json_of(R"({"name":"n","state":"done","latest_log_kind":"x"})"));
  ASSERT_TRUE(no_log.has_value());
  EXPECT_FALSE(no_log->latest_log_is_not_report);

  for (const char* refused : {R"({"name":"n","state":"Done"})", R"({"state":"done"})", R"({"name":1,"state":"done"})",
                              R"({"name":"n"})", "[]"}) {
    EXPECT_FALSE(PhoneCallRecord::from_json(json_of(refused)).has_value()) << refused;
  }
}

class ScreenDocumentsTest : public testing::SignedInTest {
 protected:
  ScreenDocumentResult fetch(std::string source, std::optional<std::string> tag) {
    auto request = ScreenRequest::for_source(source, {{"k", "v"}}, "KR");
    EXPECT_TRUE(request.has_value());
    return runtime_.run(
        fetch_screen_document(account_transport(), ScreenFetch{std::move(*request), "ja", std::move(tag)}));
  }
};

TEST_F(ScreenDocumentsTest, ADocumentThenNotModifiedWithItsTag) {
  (void)control("/_test/screens/set?name=home&body=%7B%22a%22%3A1%7D&etag=%22t1%22&device_copy=keep");
  auto first = fetch("home", std::nullopt);
  const auto* document = std::get_if<ScreenDocument>(&first);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(json::to_text(document->document), R"({"a":1})");
  EXPECT_EQ(document->entity_tag, "\"t1\"");
  EXPECT_EQ(document->device_copy, "keep");
  EXPECT_EQ(count_in_log("X-Tavrin-Language: ja"), 1u);

  auto second = fetch("home", document->entity_tag);
  const auto* same = std::get_if<ScreenNotModified>(&second);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->entity_tag, "\"t1\"");
  EXPECT_EQ(same->device_copy, "keep");
  EXPECT_EQ(count_in_log("If-None-Match: \"t1\""), 1u);
  // The sent language wins over the client's own language header.
  for (const auto& head : request_log()) {
    if (head.rfind("GET /api/screens/", 0) == 0) {
      EXPECT_EQ(head.find("X-Tavrin-Language: ko"), std::string::npos) << head;
    }
  }

  // A tag the server does not hold gets the document again.
  auto other = fetch("home", std::string("\"old\""));
  EXPECT_TRUE(std::holds_alternative<ScreenDocument>(other));
}

TEST_F(ScreenDocumentsTest, BodiesThatAreNotOneJsonValueAndRefusals) {
  struct Case {
    std::string set;
    std::string expected;  // "document <json>" or the failure code
  };
  const Case cases[] = {
      {"body=42%20%0A", "document 42"},
      {"body=%7B%7D%20x", "invalid_response"},
      {"body=", "invalid_response"},
  };
  for (const auto& c : cases) {
    (void)control("/_test/screens/set?name=s&" + c.set);
    auto result = fetch("s", std::nullopt);
    std::string got;
    if (const auto* document = std::get_if<ScreenDocument>(&result)) {
      got = "document " + json::to_text(document->document);
      EXPECT_FALSE(document->entity_tag.has_value());
    } else if (const auto* failure = std::get_if<ScreenFetchFailed>(&result)) {
      got = failure->error.code();
    }
    EXPECT_EQ(got, c.expected) << c.set;
  }
  // A 304 without a sent tag is a failure.
  (void)control("/_test/uploads/plan?status=304&body=");
  auto unasked = fetch("s", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<ScreenFetchFailed>(unasked));
  EXPECT_EQ(std::get<ScreenFetchFailed>(unasked).error.code(), "transport");
}

TEST_F(ScreenDocumentsTest, TheHandoffListPublishesOnceMorePerBurstOfTriggers) {
  (void)control(
      "/_test/screens/set?name=handoffs&body=%7B%22items%22%3A%5B%7B%22name%22%3A%22a%22%2C%22state%22%3A%22done%22%7D"
      "%2C%7B%22name%22%3A%22b%22%7D%5D%7D");
  // The first two fetches meet a starting backend: 0.8 s, then 1.6 s on the
  // clock.
  (void)control("/_test/uploads/plan?status=503&count=2&body=%7B%22error%22%3A%22core_starting%22%7D");
  Tasks tasks;
  auto list = HandoffList::create(account_transport(), runtime_.handle(), tasks);
  auto watch = list->watch();
  list->trigger();
  ASSERT_TRUE(counter_->wait_for_completed(1));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  // Two triggers while the pass runs make one more pass.
  list->trigger();
  list->trigger();
  runtime_.clock->advance(800ms);
  ASSERT_TRUE(counter_->wait_for_completed(2));
  ASSERT_TRUE(runtime_.clock->wait_for_sleepers(1));
  runtime_.clock->advance(1600ms);
  ASSERT_TRUE(counter_->wait_for_completed(4));
  auto published = [](runtime::WatchReceiver<HandoffRecords> receiver) -> Async<HandoffRecords> {
    while ((*receiver.borrow())->empty()) {
      const bool alive = co_await receiver.changed();
      if (!alive) break;
    }
    co_return *receiver.borrow();
  };
  auto records = runtime_.run(published(watch));
  ASSERT_EQ(records->size(), 1u);
  EXPECT_EQ((*records)[0].name, "a");
  EXPECT_EQ(count_in_log("GET /api/screens/handoffs "), 4u);
  runtime_.run(tasks.shutdown());
}

}  // namespace
}  // namespace tavrin::client_protocol
