#include "core/chat-mirror/last_account_record.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::chat_mirror {
namespace {

std::optional<LastAccountRecord> read(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return LastAccountRecord::from_json(*parsed);
}

TEST(LastAccountRecord, WritesUserIdThenKeyCompactly) {
  EXPECT_EQ(json::to_text(LastAccountRecord{"a", "b"}.to_json()), R"({"user_id":"a","key":"b"})");
  EXPECT_EQ(json::to_text(LastAccountRecord{"q\"", "\n"}.to_json()), R"({"user_id":"q\"","key":"\n"})");
}

TEST(LastAccountRecord, ReadsMembersByNameAndIgnoresOthers) {
  EXPECT_EQ(read(R"({"key":"b","user_id":"a"})"), (LastAccountRecord{"a", "b"}));
  EXPECT_EQ(read(R"({"user_id":"a","extra":[1],"key":"b"})"), (LastAccountRecord{"a", "b"}));
  const LastAccountRecord round{"user-7", "mirror-key-name"};
  EXPECT_EQ(LastAccountRecord::from_json(round.to_json()), round);
}

TEST(LastAccountRecord, AnythingElseReadsAsNoRecord) {
  for (const char* text : {R"({"user_id":5,"key":"b"})", R"({"user_id":"a"})", R"({"key":"b"})",
                           R"(["a","b"])", R"("a")", "null", R"({"user_id":"a","key":null})"}) {
    EXPECT_EQ(read(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace tavrin::chat_mirror
