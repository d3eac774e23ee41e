#include "core/client-protocol/authorized_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/client-protocol/testing/signed_in_fixture.h"
#include "core/runtime/channel.h"
#include "core/runtime/oneshot.h"
#include "core/runtime/watch.h"

namespace tavrin::client_protocol {
namespace {

using namespace std::chrono_literals;


StreamingBound unbounded() {
  StreamingBound bound;
  bound.open_budget = std::numeric_limits<std::uint64_t>::max();
  bound.bound = BodyBound{"event_stream", 0, BoundKind::unbounded};
  return bound;
}

using testing::SettableScopeEnd;
using testing::ZeroRandom;

class AuthorizedStreamTest : public testing::SignedInTest {
 protected:
  HttpRequest events_request() const {
    HttpRequest request;
    request.url = origin() + "/api/events";
    request.headers.set_text("Accept", "text/event-stream");
    return request;
  }

  // Reads the body until `needle` was seen; false when the body ended or
  // failed first.
  bool read_until(AnswerBody& body, std::string_view needle) {
    std::string seen;
    for (int i = 0; i < 64; ++i) {
      ChunkRead chunk = runtime_.run(body.next_chunk());
      const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&chunk);
      if (bytes == nullptr) return false;
      seen.append(bytes->begin(), bytes->end());
      if (seen.find(needle) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(AuthorizedStreamTest, ARefusedBearerIsRenewedOnceAndTheStreamOpens) {
  (void)control("/_test/login/expire_jwts");
  auto opened = runtime_.run(
      open_authorized_stream(authorization_, events_request(), kAuthorizedStreamStallSeconds, unbounded(), nullptr));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->head.status, 200);
  EXPECT_EQ(stat("refreshes"), 1);
  ASSERT_NE(opened->body, nullptr);
  EXPECT_TRUE(read_until(*opened->body, "event: stream"));
  opened->body.reset();

  // Both opens carried the client headers before the bearer.
  const auto log = request_log();
  std::size_t opens = 0;
  for (const auto& head : log) {
    if (head.rfind("GET /api/events ", 0) != 0) continue;
    ++opens;
    const auto client = head.find("X-Client-Version: 1.2.3");
    const auto bearer = head.find("Authorization: Bearer ");
    ASSERT_NE(client, std::string::npos) << head;
    EXPECT_LT(client, bearer) << head;
  }
  EXPECT_EQ(opens, 2u);
}

TEST_F(AuthorizedStreamTest, ASecondRefusalIsTheAnswer) {
  (void)control("/_test/login/expire_jwts");
  (void)control("/_test/events_plan?status=401");
  auto opened = runtime_.run(
      open_authorized_stream(authorization_, events_request(), kAuthorizedStreamStallSeconds, unbounded(), nullptr));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(opened->head.status, 401);
  EXPECT_EQ(stat("refreshes"), 1);
  EXPECT_EQ(count_in_log("GET /api/events "), 2u);
}

TEST_F(AuthorizedStreamTest, AnEndedScopeOpensNothingAndCutsTheBody) {
  auto scope = std::make_shared<SettableScopeEnd>();
  auto opened = runtime_.run(
      open_authorized_stream(authorization_, events_request(), kAuthorizedStreamStallSeconds, unbounded(), scope));
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ASSERT_TRUE(read_until(*opened->body, "event: stream"));

  scope->end();
  ChunkRead after = runtime_.run(opened->body->next_chunk());
  EXPECT_EQ(std::get_if<TransportError>(&after) != nullptr, true);
  opened->body.reset();

  const auto before = count_in_log("GET /api/events ");
  auto refused = runtime_.run(
      open_authorized_stream(authorization_, events_request(), kAuthorizedStreamStallSeconds, unbounded(), scope));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "session_ended");
  EXPECT_EQ(count_in_log("GET /api/events "), before);
}

TEST_F(AuthorizedStreamTest, ABearerOfAnotherAccountIsNeverSent) {
  auto other = authorization_for("user-p2");
  auto refused = runtime_.run(
      open_authorized_stream(other, events_request(), kAuthorizedStreamStallSeconds, unbounded(), nullptr));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), "session_ended");
  EXPECT_EQ(count_in_log("GET /api/events "), 0u);
}

// The account event stream over the account's authorization: the stream
// authorization and the stream itself carry the bearer, and an event that the
// backend adds reaches the owner.
TEST_F(AuthorizedStreamTest, TheEventStreamRunsOnTheAccountAuthorization) {
  (void)control("/_test/events_plan?event=action&data=%7B%22id%22%3A%22a-1%22%7D");
  auto scope = std::make_shared<SettableScopeEnd>();
  auto [sender, receiver] = runtime::unbounded_channel<StreamItem>();
  auto created = StreamClient::create(runtime_.handle(), std::make_shared<AccountStreamAuthorizer>(authorization_, scope),
                                      std::make_shared<testing::FixedOriginSource>(origin()), std::make_shared<ZeroRandom>(),
                                      std::move(sender));
  created.client->submit(stream_input::Open{});
  std::vector<std::string> seen;
  auto receive = [](runtime::UnboundedReceiver<StreamItem>* from) -> Async<std::optional<StreamItem>> {
    auto item = co_await from->recv();
    co_return item;
  };
  bool action_seen = false;
  for (int i = 0; i < 6 && !action_seen; ++i) {
    auto item = runtime_.run(receive(&receiver));
    ASSERT_TRUE(item.has_value());
    if (const auto* event = std::get_if<StreamEventItem>(&item->value)) {
      if (event->name == "action") {
        EXPECT_EQ(event->data, R"({"id":"a-1"})");
        action_seen = true;
      }
    }
  }
  EXPECT_TRUE(action_seen);
  for (const auto& head : request_log()) {
    if (head.rfind("GET /api/events ", 0) == 0) {
      EXPECT_NE(head.find("Authorization: Bearer " + answer_.login_session_jwt), std::string::npos) << head;
    }
  }
  created.client->close();
}

}  // namespace
}  // namespace tavrin::client_protocol
