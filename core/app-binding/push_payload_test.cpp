#include "core/app-binding/push_payload.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"

namespace tavrin::app_binding::push_payload {
namespace {

PushPayload read_text(std::string_view text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return read(*value);
}

TEST(PushPayload, ReadsTheRoomPart) {
  EXPECT_EQ(read_text(R"({"account":"a1","room_id":"r","seq":7,"trigger":"read","unread":0,"x":1})"),
            (PushPayload{"a1", PushRoom{"r", 7, true, 0}}));
  // A missing trigger is "other": the count comes from "bubbles".
  EXPECT_EQ(read_text(R"({"room_id":"r","seq":7.9,"bubbles":3,"unread":9})"),
            (PushPayload{std::nullopt, PushRoom{"r", 7, false, 3}}));
  EXPECT_EQ(read_text(R"({"room_id":"r","seq":1,"trigger":"READ","unread":2})").room->read, false);
}

TEST(PushPayload, MembersThatDoNotCount) {
  for (const char* text : {R"({"account":"a","room_id":"r","seq":-1})", R"({"account":"a","room_id":"r","seq":2147483648})",
                           R"({"account":"a","room_id":"r","seq":"7"})", R"({"account":"a","room_id":"","seq":7})",
                           R"({"account":"a","room_id":5,"seq":7})"}) {
    const auto payload = read_text(text);
    EXPECT_FALSE(payload.room) << text;
    EXPECT_EQ(payload.account, "a") << text;
  }
  EXPECT_EQ(read_text(R"({"account":""})").account, std::nullopt);
  EXPECT_EQ(read_text("[1,2]"), PushPayload{});
  EXPECT_EQ(read_text(R"({"room_id":"r","seq":2147483647.5,"bubbles":-3})"),
            (PushPayload{std::nullopt, PushRoom{"r", 2147483647, false, std::nullopt}}));
}

}  // namespace
}  // namespace tavrin::app_binding::push_payload
