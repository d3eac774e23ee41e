#include "core/client-protocol/chat_part_ref.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/json_text.h"

namespace tavrin::client_protocol::chat {
namespace {

std::optional<ChatPartRef> read(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? ChatPartRef::from_json(&*parsed) : std::nullopt;
}

TEST(ChatPartRefTest, WritesPresentFieldsInOrder) {
  ChatPartRef only_resume;
  only_resume.resume_seq = 7;
  EXPECT_EQ(json::to_text(only_resume.to_json()), R"({"resume_seq":7})");
  EXPECT_EQ(json::to_text(ChatPartRef{}.to_json()), "{}");

  const ChatPartRef full{"m1", "hi", "user", "a.png", "photo", "/p/a.png", 2, 9, 11};
  EXPECT_EQ(json::to_text(full.to_json()),
            R"({"target_id":"m1","part":2,"text":"hi","role":"user","name":"a.png","target_seq":9,)"
            R"("resume_seq":11,"kind":"photo","path":"/p/a.png"})");
  const json::JsonValue written = full.to_json();
  EXPECT_EQ(ChatPartRef::from_json(&written), full);
}

TEST(ChatPartRefTest, ReadsLenientTextsAndStrictNumbers) {
  auto cut = read(R"({"target_id":"","part":2.9,"other":[1]})");
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->target_id, std::nullopt);
  EXPECT_EQ(cut->part, 2u);
  auto nulls = read(R"({"kind":null,"name":"a","part":null})");
  ASSERT_TRUE(nulls.has_value());
  EXPECT_EQ(nulls->kind, std::nullopt);
  EXPECT_EQ(nulls->name, "a");
  auto highest = read(R"({"target_seq":2147483647})");
  ASSERT_TRUE(highest.has_value());
  EXPECT_EQ(highest->target_seq, 2147483647u);

  for (const char* refused : {R"({"part":-1})", R"({"part":2147483648})", R"({"role":5})", R"({"resume_seq":"3"})",
                              R"({"path":{}})", "[]", "\"m1\"", "null"}) {
    EXPECT_EQ(read(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(ChatPartRef::from_json(nullptr), std::nullopt);
}

TEST(ChoiceAnswerTest, SentAndStoredForms) {
  ChoiceAnswer answer;
  answer.kind = "list";
  answer.id = "card-1";
  answer.item_path = std::vector<std::uint32_t>{0, 2};
  answer.label = "Second";
  answer.quote = "the second one";
  EXPECT_EQ(json::to_text(answer.to_json()), R"({"kind":"list","id":"card-1","item_path":[0,2],"label":"Second"})");
  EXPECT_EQ(json::to_text(answer.to_stored_json()),
            R"({"kind":"list","id":"card-1","item_path":[0,2],"label":"Second","quote":"the second one"})");

  ChoiceAnswer every{"buttons", "q", "o1", 1, 3, std::vector<std::uint32_t>{}, "L", "tap", std::nullopt};
  EXPECT_EQ(json::to_text(every.to_stored_json()),
            R"({"kind":"buttons","id":"q","option_id":"o1","button_index":1,"item_index":3,"item_path":[],)"
            R"("label":"L","origin":"tap"})");
}

}  // namespace
}  // namespace tavrin::client_protocol::chat
