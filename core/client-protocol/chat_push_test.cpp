#include "core/client-protocol/chat_push.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol::chat {
namespace {

using testing::parsed_json;

// A message reader standing in for the chat models': an object with a string
// "role" is a message, and its "seq" is its sequence number.
std::optional<MessageFacts> read_message(const json::JsonValue& object) {
  const json::JsonValue* role = object.get("role");
  if (role == nullptr || !role->as_str()) return std::nullopt;
  MessageFacts facts;
  facts.role = std::string(*role->as_str());
  facts.has_seq = object.get("seq") != nullptr;
  return facts;
}

std::optional<ChatPushUpdate> push(std::string_view text) {
  return ChatPushUpdate::from_text(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), read_message);
}

// The live update's case as a word, "-" without one, "none" without an update.
std::string live_word(std::string_view text) {
  static constexpr const char* kWords[] = {"user", "delta", "pending", "activity", "assistant", "partial", "retracted"};
  const auto update = push(text);
  if (!update) return "none";
  return update->live ? kWords[update->live->index()] : "-";
}

TEST(ChatPushTest, VersionEventAndLiveUpdateCases) {
  struct Case {
    const char* text;
    const char* live;
  };
  const Case cases[] = {
      {R"({"v":2,"kind":"pending","on":true,"seq":1})", "none"},
      {R"({"kind":"pending","on":true,"seq":1})", "none"},
      {R"({"v":1,"on":true,"seq":1})", "none"},  // no chat event
      {"not json", "none"},
      {R"({"v":1.0,"kind":"pending","on":true,"seq":1})", "pending"},
      {R"({"v":1,"kind":"pending","on":"yes","seq":1})", "-"},
      {R"({"v":1,"kind":"delta","seg":3.7,"text":"a"})", "delta"},
      {R"({"v":1,"kind":"delta","seg":-1,"text":"a"})", "-"},
      {R"({"v":1,"kind":"user","id":"","text":"hi","at":1})", "user"},
      {R"({"v":1,"kind":"user","id":"u","text":"hi","at":"now"})", "-"},
      {R"({"v":1,"kind":"activity","typing":"true"})", "activity"},
      {R"({"v":1,"kind":"assistant","id":"a","text":"t","at":2,"parts":[1,"2"]})", "-"},
      {R"({"v":1,"kind":"assistant","id":"a","text":"t","at":2})", "assistant"},
      {R"({"v":1,"kind":"assistant_partial","retracted":true,"id":"m"})", "retracted"},
      {R"({"v":1,"kind":"assistant_partial","retracted":true})", "-"},
      {R"({"v":1,"kind":"assistant_partial","retracted":false,"role":"assistant"})", "partial"},
      {R"({"v":1,"kind":"assistant_partial","role":"assistant","seq":4})", "-"},
      {R"({"v":1,"kind":"assistant_partial","role":"user"})", "-"},
      {R"({"v":1,"kind":"renamed","seq":1})", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(live_word(c.text), c.live) << c.text;
}

TEST(ChatPushTest, FieldsOfTheLiveUpdates) {
  auto update = push(R"({"v":1,"kind":"delta","seg":3.7,"text":"a","seq":5})");
  ASSERT_TRUE(update && update->live);
  EXPECT_EQ(std::get<live::Delta>(*update->live).seg, 3u);
  EXPECT_EQ(update->event.seq, 5u);

  update = push(R"({"v":1,"kind":"user","id":"u1","text":"hi","at":1.5,"attachments":[{"a":1}],"files":"x",)"
                R"("channel":"","reply_to":{"target_id":"m0","part":2}})");
  ASSERT_TRUE(update && update->live);
  const auto& user = std::get<live::UserMessage>(*update->live);
  EXPECT_EQ(user.attachments.size(), 1u);
  EXPECT_TRUE(user.files.empty());
  EXPECT_EQ(user.channel, std::nullopt);
  ASSERT_TRUE(user.reply_to.has_value());
  EXPECT_EQ(user.reply_to->target_id, "m0");

  update = push(R"({"v":1,"kind":"activity","state":"","label":"Reading","typing":true})");
  ASSERT_TRUE(update && update->live);
  const auto& activity = std::get<live::Activity>(*update->live);
  EXPECT_EQ(activity.state, std::nullopt);
  EXPECT_EQ(activity.label, "Reading");
  EXPECT_TRUE(activity.typing);

  update = push(R"({"v":1,"kind":"assistant","id":"a","text":"t","at":2,"seg":"x","channel":"c",)"
                R"("pages":[{"path":"","title":""},{"title":"no path"},{"path":"p","title":"T"}],"parts":[0,2.5]})");
  ASSERT_TRUE(update && update->live);
  const auto& assistant = *std::get<std::shared_ptr<const live::AssistantMessage>>(*update->live);
  EXPECT_EQ(assistant.seg, std::nullopt);
  EXPECT_EQ(assistant.channel, "c");
  EXPECT_EQ(assistant.pages, (std::vector<PageRef>{{"", std::nullopt}, {"p", "T"}}));
  EXPECT_EQ(assistant.parts, (std::vector<std::uint32_t>{0, 2}));
}

TEST(ChatPushTest, SyncListEntries) {
  EXPECT_EQ(ReactionEntry::from_json(parsed_json(R"({"seq":1,"target_id":"","part":0,"actor":"a","emoji":"x","at":3})")),
            (ReactionEntry{"", "a", "x", 3, 1, 0}));
  for (const char* refused : {R"({"seq":1,"target_id":"m","actor":"a","emoji":"x","at":3})",
                              R"({"seq":1,"target_id":"m","part":0,"actor":"a","emoji":"x","at":"3"})",
                              R"({"target_id":"m","part":0,"actor":"a","emoji":"x","at":3})", "[]"}) {
    EXPECT_EQ(ReactionEntry::from_json(parsed_json(refused)), std::nullopt) << refused;
  }

  auto entry = CardStateEntry::from_json(
      parsed_json(R"({"seq":2,"id":"c","state":"done","option_id":"","screenshot":null,"option_ids":["a","b"],)"
              R"("answer_message":{"role":"user"}})"),
      read_message);
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->option_id, std::nullopt);
  EXPECT_EQ(entry->screenshot, std::nullopt);
  EXPECT_EQ(entry->option_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(entry->answer_message.has_value());
  for (const char* refused : {R"({"seq":2,"id":"c","state":"s","option_ids":["a",1]})",
                              R"({"seq":2,"id":"c","state":"s","option_ids":"a"})",
                              R"({"seq":2,"id":"c","state":"s","option_id":7})",
                              R"({"seq":2,"id":"c","state":"s","answer_message":{"text":"no role"}})",
                              R"({"seq":2,"id":"c"})"}) {
    EXPECT_EQ(CardStateEntry::from_json(parsed_json(refused), read_message), std::nullopt) << refused;
  }
  EXPECT_TRUE(CardStateEntry::from_json(parsed_json(R"({"seq":2,"id":"c","state":"s","option_ids":null})"), nullptr));
}

}  // namespace
}  // namespace tavrin::client_protocol::chat
