#include "core/client-protocol/chat_cards.h"

#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/client-protocol/testing/parsed_json.h"

namespace tavrin::client_protocol {
namespace {

using testing::parsed_json;

TEST(ChatCardsTest, SystemMessagesGiveTheirCardWhenItHasAKind) {
  const auto card = parsed_json(R"({"kind":"invite","id":"c1"})");
  EXPECT_EQ(system_card("system", "t", card), card);
  EXPECT_EQ(system_card("System", "t", card), std::nullopt);
  EXPECT_EQ(system_card("assistant", "t", card), std::nullopt);
  EXPECT_EQ(system_card("system", std::nullopt, card), std::nullopt);
  EXPECT_EQ(system_card("system", "t", std::nullopt), std::nullopt);
  EXPECT_EQ(system_card("system", "t", parsed_json(R"({"kind":""})")), std::nullopt);
  EXPECT_EQ(system_card("system", "t", parsed_json(R"({"kind":3})")), std::nullopt);
}

TEST(ChatCardsTest, GalleryLabelsCountFromOne) {
  EXPECT_EQ(gallery_photo_labels(3, 0),
            (std::vector<std::string>{"Photo 1 of 3. ", "Photo 2 of 3. ", "Photo 3 of 3. "}));
  EXPECT_TRUE(gallery_photo_labels(0, 0).empty());
}

TEST(ChatCardsTest, PhoneOnlyCardRows) {
  const std::string connect = "To connect these, use the Tavrin app on your phone.";
  const std::string elsewhere = "This can't be done on this computer. You can do it in Tavrin on your phone.";
  PhoneOnlyCardContext context;
  context.phone_only_kinds = {"payment_card", "health_link"};

  // Only a phone source: the connect notice, no title, nothing marked.
  const auto only_phone = parsed_json(R"({"sources":[{"auth_kind":"ios","id":"a"}],"images":["", 3, "p.png"]})");
  auto row = phone_only_card_decisions("health_link", only_phone, only_phone, "pending", "Health", context);
  EXPECT_EQ(row.notice, connect);
  EXPECT_EQ(row.title, std::nullopt);
  EXPECT_FALSE(row.phone_only);
  EXPECT_FALSE(row.pending);
  EXPECT_EQ(row.images, std::vector<std::string>{"p.png"});

  // A second source of another kind stays; the row is phone-only and pending.
  const auto mixed = parsed_json(R"({"sources":[{"auth_kind":"ios","id":"a"},{"auth_kind":"web","id":"b"}],"x":1})");
  row = phone_only_card_decisions("health_link", mixed, mixed, "pending", "Health", context);
  EXPECT_EQ(row.notice, elsewhere);
  EXPECT_EQ(row.title, "Health");
  EXPECT_TRUE(row.phone_only);
  EXPECT_TRUE(row.pending);
  EXPECT_EQ(json::to_text(row.data), R"({"sources":[{"auth_kind":"web","id":"b"}],"x":1})");

  // Allowed phone sources: nothing removed, never the connect notice.
  PhoneOnlyCardContext allowing = context;
  allowing.allow_phone_only_sources = true;
  row = phone_only_card_decisions("note", only_phone, only_phone, "pending", "Note", allowing);
  EXPECT_EQ(row.notice, elsewhere);
  EXPECT_EQ(row.data, only_phone);
  EXPECT_FALSE(row.phone_only);

  // No sources at all is never all-phone-only; "card" is looked up as
  // "payment_card"; "Pending" is not pending; an account condition suppresses.
  const auto plain = parsed_json(R"({"amount":3})");
  row = phone_only_card_decisions("card", plain, plain, "Pending", "Pay", context);
  EXPECT_EQ(row.notice, elsewhere);
  EXPECT_TRUE(row.phone_only);
  EXPECT_FALSE(row.pending);
  PhoneOnlyCardContext suppressed = context;
  suppressed.pending_suppressed_second = true;
  EXPECT_FALSE(phone_only_card_decisions("card", plain, plain, "pending", "Pay", suppressed).pending);
  EXPECT_TRUE(phone_only_card_decisions("card", plain, plain, "pending", "Pay", context).pending);
}

}  // namespace
}  // namespace tavrin::client_protocol
