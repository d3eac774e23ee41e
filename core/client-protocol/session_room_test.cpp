#include "core/client-protocol/session_room.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "core/base/json_text.h"
#include "core/client-protocol/client_runtime.h"
#include "core/client-protocol/http_transport.h"
#include "core/client-protocol/identifiers.h"
#include "core/client-protocol/os_root_store.h"
#include "core/client-protocol/runtime_followers.h"
#include "core/client-protocol/telemetry.h"
#include "core/client-protocol/testing/plain_network.h"
#include "core/runtime/testing/runtime_fixture.h"
#include "tests/loopback/loopback_peers.h"

namespace tavrin::client_protocol::client_runtime {
namespace {

using runtime::Async;
namespace loopback = tests::loopback;

// The account's sender over the real HTTP transport, without a login
// session: the loopback backend asks for none.
class PlainSender final : public AuthorizedSender {
 public:
  explicit PlainSender(std::shared_ptr<Network> network) : network_(std::move(network)) {}
  Async<Expected<HttpAnswer, AuthorizationFailure>> send(HttpRequest request, BodyBound bound) override {
    auto network = network_;
    auto sent = co_await network->send(std::move(request), bound);
    if (!sent) co_return tl::unexpected(AuthorizationFailure{AuthorizationFailure::Kind::transport, sent.error().kind, {}});
    co_return std::move(*sent);
  }

 private:
  std::shared_ptr<Network> network_;
};

// A room connector whose connects join at once (or never, when told to
// hang) and that keeps the last room link, so the test can play the room.
class ScriptedConnector final : public RoomConnector {
 public:
  Async<bool> connect(RoomConnectParameters parameters, bool, RoomLink link) override {
    bool hang = false;
    {
      std::lock_guard lock(mutex_);
      parameters_ = std::move(parameters);
      link_.emplace(std::move(link));
      ++connects_;
      hang = hang_;
    }
    if (hang) co_await runtime::pending();
    co_return true;
  }
  Async<void> leave() override {
    std::lock_guard lock(mutex_);
    ++leaves_;
    co_return;
  }
  void send(RoomEvent event) {
    std::lock_guard lock(mutex_);
    link_->events.send(TaggedRoomEvent{link_->generation, std::move(event)});
  }
  std::optional<RoomConnectParameters> parameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
  }
  int connects() const {
    std::lock_guard lock(mutex_);
    return connects_;
  }
  void set_hang(bool hang) {
    std::lock_guard lock(mutex_);
    hang_ = hang;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<RoomConnectParameters> parameters_;
  std::optional<RoomLink> link_;
  int connects_ = 0;
  int leaves_ = 0;
  bool hang_ = false;
};

class SessionRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = loopback::start_backend("127.0.0.41");
    ASSERT_TRUE(backend.has_value()) << backend.error().message;
    backend_.emplace(std::move(*backend));
    // Plain HTTP on loopback: no chain is ever checked.
    auto network = client_protocol::testing::plain_network();
    ASSERT_TRUE(network.has_value());
    network_ = *network;
    environment_ = client_protocol::testing::environment_at("http://" + backend_->authority());
    connector_ = std::make_shared<ScriptedConnector>();
  }

  SharedAccount make_account(std::string id, AccountReceivers receivers = {}) {
    AccountRequestContext context;
    context.environment = environment_;
    context.sender = std::make_shared<PlainSender>(network_);
    context.random = std::make_shared<OsRandomSource>();
    context.device_memory_bytes = 8'589'934'592;
    context.identity = ClientIdentity{"windows", "1.2.3", "118"};
    return std::make_shared<AccountRuntime>(std::move(id), std::move(context), std::move(receivers));
  }

  // A test-only request to the backend (plans and recorded requests).
  json::JsonValue backend_call(HttpMethod method, const std::string& path, std::string body = {}) {
    HttpRequest request;
    request.method = method;
    request.url = "http://" + backend_->authority() + path;
    if (!body.empty()) request.body = std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end());
    auto network = network_;
    auto sent = test_.run(network->send(std::move(request), BodyBound{"test", 1 << 20}));
    EXPECT_TRUE(sent.has_value());
    if (!sent || !sent->body) return json::JsonValue::null();
    auto parsed = json::parse(std::span<const std::uint8_t>(*sent->body));
    return parsed ? *parsed : json::JsonValue::null();
  }
  void plan(const std::string& query) { backend_call(HttpMethod::get, "/_test/session_plan?" + query); }
  std::size_t establishment_requests() {
    std::size_t count = 0;
    const auto heads = backend_call(HttpMethod::get, "/_test/requests");
    for (const auto& head : *heads.as_array()) {
      if (head.as_str()->starts_with("GET /api/session/establishment ")) ++count;
    }
    return count;
  }

  runtime::testing::TestRuntime test_;
  std::optional<loopback::PeerProcess> backend_;
  std::shared_ptr<Network> network_;
  std::shared_ptr<ActiveEnvironment> environment_;
  std::shared_ptr<ScriptedConnector> connector_;
};

TEST_F(SessionRoomTest, SessionRequestOutcomesByAnswer) {
  auto room = std::make_shared<SessionRoom>("118", "connect-1", connector_, nullptr);
  std::vector<std::string> applied;
  std::mutex mutex;
  AccountReceivers receivers;
  receivers.session_answer = [&](std::shared_ptr<const SessionAnswer> answer) {
    std::lock_guard lock(mutex);
    applied.push_back(answer->session_id);
  };
  room->open_slot(make_account("account-1", receivers));

  struct Case {
    std::string query;
    std::variant<session::RequestFailed, session::RequestEstablished> expected;
  };
  const Case cases[] = {
      {"mode=refused", session::RequestFailed{1, 12}},
      {"mode=busy", session::RequestFailed{0, 7}},
      {"mode=broken", session::RequestFailed{0, 0}},
      {"mode=not_json", session::RequestFailed{0, 0}},
      {"mode=bad_room", session::RequestFailed{0, 0}},
      {"mode=bad_key", session::RequestFailed{0, 0}},
      {"mode=ok&session_id=session_app_x", session::RequestEstablished{{}, 0, 1, 2}},
      {"mode=ok&session_id=session_appx", session::RequestEstablished{{}, 0, 0, 2}},
      {"mode=no_key", session::RequestEstablished{{}, 0, 0, 2}},
  };
  for (const auto& c : cases) {
    plan(c.query);
    const auto outcome = test_.run(room->request_session(false, true));
    if (const auto* failed = std::get_if<session::RequestFailed>(&c.expected)) {
      const auto* got = std::get_if<session::RequestFailed>(&outcome);
      ASSERT_NE(got, nullptr) << c.query;
      EXPECT_EQ(got->kind, failed->kind) << c.query;
      EXPECT_EQ(got->retry_after, failed->retry_after) << c.query;
    } else {
      const auto& wanted = std::get<session::RequestEstablished>(c.expected);
      const auto* got = std::get_if<session::RequestEstablished>(&outcome);
      ASSERT_NE(got, nullptr) << c.query;
      EXPECT_EQ(got->session_app, wanted.session_app) << c.query;
      EXPECT_EQ(got->update_required, 0) << c.query;
      EXPECT_EQ(got->config.settings.poll_delays, (std::vector<double>{2, 3, 5, 8})) << c.query;
    }
  }
  // Three answers were applied; the last one had no room key.
  EXPECT_EQ(applied, (std::vector<std::string>{"session_app_x", "session_appx", "session-1"}));
  const auto stored = room->stored_session();
  ASSERT_TRUE(stored.has_value());
  EXPECT_FALSE(stored->room_key.has_value());
  EXPECT_EQ(stored->room_host, "media.tavrin.test");
  EXPECT_EQ(*room->watch_room_identity().borrow(), RoomIdentity(std::in_place, "room-1", "connect-1"));

  // The request bodies carry the client's facts in the order the backend
  // checks (a wrong order would have been answered 400).
  const auto bodies = backend_call(HttpMethod::get, "/_test/session_requests");
  const auto& first = bodies.as_array()->front();
  EXPECT_EQ(first.get("client_connect_id")->as_str(), std::optional<std::string_view>("connect-1"));
  EXPECT_EQ(first.get("device_memory_bytes")->as_number(), std::optional<double>(8'589'934'592.0));
  EXPECT_EQ(first.get("room_demand")->as_str(), std::optional<std::string_view>("voice"));

  // A forced request fetches the configuration only: an answer that requires
  // an update is not reported as such, and nothing is stored or applied.
  plan("mode=ok&session_id=forced-1");
  auto old_room = std::make_shared<SessionRoom>("1", "connect-2", connector_, nullptr);
  old_room->open_slot(make_account("account-2", receivers));
  const auto forced = test_.run(old_room->request_session(true, false));
  ASSERT_TRUE(std::holds_alternative<session::RequestEstablished>(forced));
  EXPECT_FALSE(old_room->stored_session().has_value());
  EXPECT_EQ(applied.size(), 3U);
}

TEST_F(SessionRoomTest, ConnectEstablishmentPollsAndRoomCommands) {
  auto room = std::make_shared<SessionRoom>("118", "connect-1", connector_, nullptr);
  // Without a stored session a connect fails at once.
  room->open_slot(make_account("account-1"));
  EXPECT_FALSE(test_.run(room->connect_room(false)));
  EXPECT_EQ(connector_->connects(), 0);
  // Not joined: the poll asks nobody and answers unknown.
  const auto before = establishment_requests();
  EXPECT_EQ(test_.run(room->poll_establishment()), (session::EstablishmentPoll{4, 0, 0}));
  EXPECT_EQ(establishment_requests(), before);

  plan("mode=ok&session_id=session_app_7");
  ASSERT_TRUE(std::holds_alternative<session::RequestEstablished>(test_.run(room->request_session(false, true))));
  ASSERT_TRUE(test_.run(room->connect_room(false)));
  EXPECT_EQ(room->room_state(), RoomState::joined);
  const auto parameters = connector_->parameters();
  ASSERT_TRUE(parameters.has_value());
  EXPECT_EQ(parameters->room_key, std::optional<std::string>("room-secret-\xc3\xa9"));
  EXPECT_EQ(parameters->token, "room-token");

  backend_call(HttpMethod::post, "/_test/establishment_plan",
               R"([{"state":"failed","retry_after_s":-3},{"state":"core_ready","poll_after_s":"5"},)"
               R"({"state":"room_attached","poll_after_s":4},{"nostate":1},{"state":"core_queued"}])");
  const session::EstablishmentPoll expected[] = {{3, 0, 0}, {2, 0, 0}, {1, 0, 4}, {4, 0, 0}, {0, 0, 0}};
  for (const auto& poll : expected) EXPECT_EQ(test_.run(room->poll_establishment()), poll);
  EXPECT_EQ(test_.run(room->reconnect_session()), 1);

  // Room events of this connect become driver inputs; an end of a
  // session-app room for a reason is a removal.
  const auto flag = room->room_commands(1, RoomFlag{1});
  ASSERT_EQ(flag.size(), 1U);
  EXPECT_TRUE(std::get<session::input::AgentPresence>(flag[0]).present);
  EXPECT_TRUE(room->room_commands(7, RoomFlag{1}).empty());
  const auto ended = room->room_commands(1, RoomEnded{1});
  ASSERT_EQ(ended.size(), 3U);
  EXPECT_FALSE(std::get<session::input::AgentPresence>(ended[0]).present);
  EXPECT_FALSE(std::get<session::input::RoomText>(ended[1]).text.has_value());
  EXPECT_TRUE(std::holds_alternative<session::input::RemovedFromRoom>(ended[2]));
  // After the end nothing more comes from the room.
  EXPECT_TRUE(room->room_commands(1, RoomText{"late"}).empty());

  room->forget_session();
  EXPECT_FALSE(test_.run(room->connect_room(false)));
  EXPECT_FALSE(room->watch_room_identity().borrow()->has_value());
}

// The whole road on the runtime: begin, the session request, the room,
// establishment polls at the scheduled delays, then the agent in the room.
TEST_F(SessionRoomTest, RuntimeRoadToEstablishedAgainstTheLoopbackBackend) {
  auto telemetry = std::make_shared<Telemetry>();
  RuntimeConfig config;
  config.data_folder = "/nonexistent";
  config.client_build = "118";
  config.telemetry = telemetry;
  config.room_connector = connector_;
  // Jitter factor exactly 1.
  class EvenRandom final : public RandomSource {
   public:
    void fill(std::span<std::uint8_t> buffer) override {
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = i % 4 == 0 ? 0x80 : 0;
    }
  };
  config.random = std::make_shared<EvenRandom>();
  std::shared_ptr<RuntimeHandle> handle;
  {
    auto guard = test_.runtime->enter();
    handle = RuntimeHandle::start(config, test_.handle());
  }
  auto account = make_account("account-1");
  handle->tell_fact(host_fact::Hold{true});
  handle->set_call_entries({{0, 0, 1}}, false);
  handle->shared()->set_current_account(account);
  // Not ready yet: the session waits for the account.
  handle->session_started(account);
  EXPECT_EQ(handle->shared()->session_record_kind(), 1U);
  account->set_ready(true);
  runtime::testing::spin_until([&] { return handle->shared()->session_record_kind() == 2; });

  auto status = handle->watch_session_status();
  runtime::testing::spin_until([&] { return status.borrow()->phase == session::StatusPhase::awaiting_agent; });
  // Slow and fail deadlines and the first poll.
  ASSERT_TRUE(test_.clock->wait_for_sleepers(3));
  std::size_t polls = 0;
  for (int delay : {2, 3, 5, 8}) {
    test_.clock->advance(std::chrono::seconds(delay));
    ++polls;
    runtime::testing::spin_until([&] { return establishment_requests() == polls; });
    ASSERT_TRUE(test_.clock->wait_for_sleepers(3));
  }
  connector_->send(RoomFlag{1});
  runtime::testing::spin_until([&] { return status.borrow()->phase == session::StatusPhase::established; });

  std::vector<std::string> lines;
  for (const auto& event : telemetry->take_batch(100).events) {
    std::string line = event.name;
    for (const auto& field : event.fields) line += " " + field.key + "=" + *field.value.as_text();
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "session_lifecycle from=idle to=requesting",
                       "session_lifecycle from=requesting to=connecting",
                       "session_lifecycle from=connecting to=awaiting_agent",
                       "session_establishment kind=established cause=launch waited_s=18.0",
                       "session_lifecycle from=awaiting_agent to=established",
                   }));
  // Ending the session stops the driver's session.
  handle->session_ended(account);
  EXPECT_EQ(handle->shared()->session_record_kind(), 0U);
  runtime::testing::spin_until([&] { return status.borrow()->phase == session::StatusPhase::idle; });
}

TEST_F(SessionRoomTest, HungRoomConnectTimesOutOnTheManualClock) {
  auto telemetry = std::make_shared<Telemetry>();
  RuntimeConfig config;
  config.client_build = "118";
  config.telemetry = telemetry;
  config.room_connector = connector_;
  connector_->set_hang(true);
  std::shared_ptr<RuntimeHandle> handle;
  {
    auto guard = test_.runtime->enter();
    handle = RuntimeHandle::start(config, test_.handle());
  }
  auto account = make_account("account-1");
  account->set_ready(true);
  handle->tell_fact(host_fact::Hold{true});
  handle->set_call_entries({}, true);
  handle->shared()->set_current_account(account);
  handle->session_started(account);
  auto status = handle->watch_session_status();
  runtime::testing::spin_until([&] { return connector_->connects() == 1; });
  ASSERT_TRUE(test_.clock->wait_for_sleepers(3));
  test_.clock->advance(std::chrono::seconds(30));
  runtime::testing::spin_until([&] { return status.borrow()->phase == session::StatusPhase::backing_off; });
  bool timed_out = false;
  for (const auto& event : telemetry->take_batch(100).events) {
    if (event.name == "room_connect_timeout") timed_out = true;
  }
  EXPECT_TRUE(timed_out);
}

TEST(ClientRuntimeTest, CallEntriesGiveDemandAndTheEntryByte) {
  struct Case {
    std::vector<CallEntry> entries;
    bool forced;
    bool demand;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {{}, false, false, 2},
      {{}, true, true, 0},
      {{{0, 1, 1}}, false, true, 1},
      {{{0, 0, 255}}, false, true, 0},
      {{{1, 0, 255}}, false, false, 0},
      {{{0, 1, 0}, {1, 2, 0}}, false, false, 2},
      {{{0, 1, 0}, {0, 2, 0}}, false, false, 1},
      {{{0, 2, 0}, {0, 2, 0}}, false, false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call_demand(c.entries, c.forced), c.demand);
    EXPECT_EQ(call_entry_byte(c.entries, c.forced), c.byte);
  }
}

TEST(ClientRuntimeTest, SessionRecordFollowsTheCurrentAccountAndDeletion) {
  runtime::testing::TestRuntime test;
  std::shared_ptr<RuntimeHandle> handle;
  {
    auto guard = test.runtime->enter();
    handle = RuntimeHandle::start(RuntimeConfig{}, test.handle());
  }
  std::vector<std::pair<HostNotice, bool>> notices;
  AccountReceivers receivers;
  receivers.host_notice = [&notices](HostNotice notice, bool flag) { notices.emplace_back(notice, flag); };
  auto current = std::make_shared<AccountRuntime>("a", AccountRequestContext{}, receivers);
  auto other = std::make_shared<AccountRuntime>("b", AccountRequestContext{});
  current->set_ready(true);
  other->set_ready(true);
  handle->shared()->set_current_account(current);
  notices.clear();

  handle->session_started(other);
  EXPECT_EQ(handle->shared()->session_record_kind(), 0U);
  handle->shared()->set_account_deletion(0);
  handle->session_started(current);
  EXPECT_EQ(handle->shared()->session_record_kind(), 3U);
  handle->session_ended(other);
  EXPECT_EQ(handle->shared()->session_record_kind(), 3U);
  handle->session_ended(current);
  EXPECT_EQ(handle->shared()->session_record_kind(), 0U);
  handle->shared()->set_account_deletion(kNoAccountDeletion);
  handle->session_started(current);
  EXPECT_EQ(handle->shared()->session_record_kind(), 2U);

  // The app lock reaches the account only when it changes.
  handle->set_app_locked(false);
  EXPECT_TRUE(notices.empty());
  handle->set_app_locked(true);
  EXPECT_EQ(notices, (std::vector<std::pair<HostNotice, bool>>{{HostNotice::app_locked, true}}));
}

TEST_F(SessionRoomTest, CallEntrySoundIsFetchedCheckedAndKept) {
  const std::string sound = "RIFF entry sound of the loopback backend";
  const std::string digest = sha256_hex(std::string_view(sound));
  auto cell = std::make_shared<CallEntrySoundCell>(network_, environment_);
  auto offer = [](std::string name, std::string sha) {
    return std::optional<CallEntrySound>(CallEntrySound{std::move(name), std::move(sha), 0, "", ""});
  };
  auto sound_requests = [this] {
    std::vector<std::string> out;
    const auto heads = backend_call(HttpMethod::get, "/_test/requests");
    for (const auto& head : *heads.as_array()) {
      if (head.as_str()->starts_with("GET /api/call-entry-sounds/")) out.emplace_back(*head.as_str());
    }
    return out;
  };

  // A name with a "/" and a blank stays one encoded path segment.
  test_.run(cell->take_offer(offer("chime a/b", digest)));
  ASSERT_NE(cell->ready_sound(), nullptr);
  EXPECT_EQ(std::string(cell->ready_sound()->begin(), cell->ready_sound()->end()), sound);
  ASSERT_EQ(sound_requests().size(), 1u);
  EXPECT_TRUE(sound_requests()[0].starts_with("GET /api/call-entry-sounds/chime%20a%2Fb/" + digest + " "))
      << sound_requests()[0];
  // The same digest again fetches nothing.
  test_.run(cell->take_offer(offer("chime a/b", digest)));
  EXPECT_EQ(sound_requests().size(), 1u);

  // A digest in capitals never matches; a missing sound stays loading; the
  // same digest after a failure is fetched again.
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  test_.run(cell->take_offer(offer("chime", upper)));
  EXPECT_TRUE(std::holds_alternative<CallEntrySoundCell::Loading>(cell->state()));
  test_.run(cell->take_offer(offer("missing", digest)));
  EXPECT_EQ(cell->ready_sound(), nullptr);
  test_.run(cell->take_offer(offer("chime", digest)));
  EXPECT_NE(cell->ready_sound(), nullptr);
  EXPECT_EQ(sound_requests().size(), 4u);

  // An answer without a sound drops the ready one at once.
  test_.run(cell->take_offer(std::nullopt));
  EXPECT_TRUE(std::holds_alternative<CallEntrySoundCell::None>(cell->state()));
}

}  // namespace
}  // namespace tavrin::client_protocol::client_runtime
