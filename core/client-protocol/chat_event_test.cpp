#include "core/client-protocol/chat_event.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::chat {
namespace {

using testing::parsed_json;

// One letter per body: M message, A agent request state, R reaction, O other,
// U unsequenced.
char body_letter(const ChatEvent& event) {
  static constexpr char kLetters[] = {'M', 'A', 'R', 'O', 'U'};
  return kLetters[event.body.index()];
}

MessageFacts facts(std::string role) {
  MessageFacts message;
  message.role = std::move(role);
  return message;
}

TEST(ChatEventTest, BodiesByKindSequenceAndMessage) {
  MessageFacts subagent_path_only = facts("subagent");
  subagent_path_only.has_path = true;
  MessageFacts subagent = subagent_path_only;
  subagent.has_title = true;
  MessageFacts request = facts("agent_request");
  request.has_request = true;
  MessageFacts system_card = facts("system");
  system_card.has_system_card = true;
  MessageFacts added_without_actor = facts("system");
  added_without_actor.event = "member_added";
  MessageFacts added = added_without_actor;
  added.has_actor = true;
  MessageFacts interrupted = facts("system");
  interrupted.event = "chat_response_interrupted";

  struct Case {
    const char* json;
    std::optional<MessageFacts> message;
    char body;
    std::uint32_t seq;
  };
  const Case cases[] = {
      {R"({"kind":""})", std::nullopt, 'U', 0},
      {R"({"kind":"user","seq":7})", std::nullopt, 'O', 7},
      {R"({"kind":"user","seq":7})", facts("assistant"), 'O', 7},
      {R"({"kind":"user","seq":7})", facts("user"), 'M', 7},
      {R"({"kind":"call","seq":3.9})", facts("call"), 'M', 3},
      {R"({"kind":"user","seq":-1})", facts("user"), 'U', 0},
      {R"({"kind":"user","seq":2147483648})", facts("user"), 'U', 0},
      {R"({"kind":"user","seq":"1"})", facts("user"), 'U', 0},
      {R"({"kind":"subagent","seq":1})", subagent_path_only, 'O', 1},
      {R"({"kind":"subagent","seq":1})", subagent, 'M', 1},
      {R"({"kind":"agent_request","seq":1})", facts("agent_request"), 'O', 1},
      {R"({"kind":"agent_request","seq":1})", request, 'M', 1},
      {R"({"kind":"system","seq":1})", facts("system"), 'O', 1},
      {R"({"kind":"system","seq":1})", system_card, 'M', 1},
      {R"({"kind":"system","seq":1})", added_without_actor, 'O', 1},
      {R"({"kind":"system","seq":1})", added, 'M', 1},
      {R"({"kind":"system","seq":1})", interrupted, 'M', 1},
      {R"({"kind":"reaction","seq":2,"target_id":"m","actor":"a","emoji":"x","at":5})", std::nullopt, 'R', 2},
      {R"({"kind":"reaction","target_id":"m","actor":"a","emoji":"x","at":5})", std::nullopt, 'U', 0},
      {R"({"kind":"reaction","seq":2,"target_id":"m","actor":"a","emoji":"x","at":"now"})", std::nullopt, 'O', 2},
      {R"({"kind":"reaction","seq":2,"target_id":"m","emoji":"x","at":1})", std::nullopt, 'O', 2},
      {R"({"kind":"agent_request_state","seq":4,"id":"r","state":"done"})", std::nullopt, 'A', 4},
      {R"({"kind":"agent_request_state","seq":4,"id":"r"})", std::nullopt, 'O', 4},
      {R"({"kind":"future_kind","seq":9})", facts("future_kind"), 'O', 9},
  };
  for (const Case& c : cases) {
    const auto event = ChatEvent::from_json(parsed_json(c.json), c.message);
    ASSERT_TRUE(event.has_value()) << c.json;
    EXPECT_EQ(body_letter(*event), c.body) << c.json << " as " << (c.message ? c.message->role : "-");
    if (c.body != 'U') {
      EXPECT_EQ(event->seq, c.seq) << c.json;
    }
  }
  EXPECT_EQ(ChatEvent::from_json(parsed_json(R"({"seq":1})"), std::nullopt), std::nullopt);
  EXPECT_EQ(ChatEvent::from_json(parsed_json(R"({"kind":5,"seq":1})"), std::nullopt), std::nullopt);
  EXPECT_EQ(ChatEvent::from_json(parsed_json(R"([1])"), std::nullopt), std::nullopt);
}

TEST(ChatEventTest, FieldsOfTheBodiesAndTheEnvelope) {
  auto event = ChatEvent::from_json(
      parsed_json(R"({"kind":"reaction","seq":2,"target_id":"m","actor":"a","emoji":"x","at":1.5,"channel":"",)"
              R"("prev_seq":"4"})"),
      std::nullopt);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(std::get<Reaction>(event->body), (Reaction{"m", 0, "a", "x", 1.5}));
  EXPECT_EQ(event->channel, std::nullopt);
  EXPECT_EQ(event->prev_seq, std::nullopt);

  event = ChatEvent::from_json(
      parsed_json(R"({"kind":"agent_request_state","seq":4,"id":"r","state":"done","option_id":"","screenshot":"s",)"
              R"("option_ids":[1,"a"],"answer_message":"not a message","channel":"c","prev_seq":3.2})"),
      std::nullopt);
  ASSERT_TRUE(event.has_value());
  const auto& state = *std::get<std::shared_ptr<const AgentRequestState>>(event->body);
  EXPECT_EQ(state.id, "r");
  EXPECT_EQ(state.option_id, std::nullopt);
  EXPECT_EQ(state.screenshot, "s");
  ASSERT_TRUE(state.option_ids.has_value());
  EXPECT_EQ(json::to_text(json::JsonValue::from_vec(*state.option_ids)), R"([1,"a"])");
  EXPECT_EQ(state.answer_message, std::nullopt);
  EXPECT_EQ(state.seq, 4u);
  EXPECT_EQ(event->channel, "c");
  EXPECT_EQ(event->prev_seq, 3u);
}

TEST(ChatEventTest, ElementsPassOnlyAtVersionOne) {
  for (const char* kept : {R"({"v":1})", R"({"v":1.0,"x":2})"}) {
    EXPECT_TRUE(accept_element_v1(parsed_json(kept)).has_value()) << kept;
  }
  for (const char* dropped : {R"({"v":2})", R"({"v":"1"})", R"({"x":1})", "[1]"}) {
    EXPECT_FALSE(accept_element_v1(parsed_json(dropped)).has_value()) << dropped;
  }
}

}  // namespace
}  // namespace tavrin::client_protocol::chat
