#include "core/client-protocol/room_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::client_protocol {
namespace {

std::optional<RoomEvent> read(std::string_view text) {
  return RoomEvent::from_json({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// One line per event: its kind and fields, or "-" when it is not read.
std::string describe(std::string_view text) {
  auto event = read(text);
  if (!event) return "-";
  std::string out = event->room_id + " ";
  if (const auto* pending = std::get_if<RoomEvent::Pending>(&event->change)) {
    out += std::string("pending on=") + (pending->on ? "1" : "0") +
           " mine=" + (pending->mine ? (*pending->mine ? "1" : "0") : "none");
  } else if (std::holds_alternative<RoomEvent::Removed>(event->change)) {
    out += "removed";
  } else {
    const auto& advanced = std::get<RoomEvent::Advanced>(event->change);
    out += "advanced seq=" + std::to_string(advanced.last_seq) + " element=" + (advanced.element ? "yes" : "no") +
           " room=" + (advanced.room ? "yes" : "no");
  }
  return out;
}

TEST(RoomEventTest, ReadsTheThreeKindsAndRefusesWhatIsNotAVersionOneRoomEvent) {
  struct Case {
    std::string_view payload;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"v":1,"room_id":"r","kind":"pending","on":true,"mine":false})", "r pending on=1 mine=0"},
      {R"({"v":1.0,"room_id":"r","kind":"pending","on":false,"mine":"yes"})", "r pending on=0 mine=none"},
      {R"({"v":1,"room_id":"r","kind":"pending"})", "-"},
      {R"({"v":1,"room_id":"r","kind":"pending","on":1})", "-"},
      {R"({"v":1,"room_id":"r","kind":"removed","on":"x"})", "r removed"},
      {R"({"v":1,"room_id":"r","kind":"advanced"})", "r advanced seq=0 element=no room=no"},
      {R"({"v":1,"room_id":"r","kind":"advanced","last_seq":42,"element":{"id":"e"},"room":{"id":"r"}})",
       "r advanced seq=42 element=yes room=yes"},
      {R"({"v":1,"room_id":"r","kind":"advanced","last_seq":-3,"element":[1],"room":"r"})",
       "r advanced seq=0 element=no room=no"},
      {R"({"v":1,"room_id":"r","kind":"advanced","last_seq":1.5})", "r advanced seq=0 element=no room=no"},
      {R"({"v":2,"room_id":"r","kind":"removed"})", "-"},
      {R"({"v":"1","room_id":"r","kind":"removed"})", "-"},
      {R"({"room_id":"r","kind":"removed"})", "-"},
      {R"({"v":1,"room_id":7,"kind":"removed"})", "-"},
      {R"({"v":1,"room_id":"r","kind":"renamed"})", "-"},
      {R"({"v":1,"room_id":"r","kind":["removed"]})", "-"},
      {R"([1])", "-"},
      {"", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.payload), c.expected) << c.payload;
}

TEST(RoomEventTest, RoomItemsReachTheChatSideOnlyWhenTheyRead) {
  std::vector<std::string> delivered;
  const auto deliver = [&](RoomEvent event) { delivered.push_back(event.room_id); };
  EXPECT_TRUE(route_room_item(R"({"v":1,"room_id":"r1","kind":"removed"})", deliver));
  EXPECT_FALSE(route_room_item(R"({"v":1,"room_id":"r2","kind":"renamed"})", deliver));
  EXPECT_FALSE(route_room_item("not json", deliver));
  EXPECT_EQ(delivered, std::vector<std::string>{"r1"});
  // Without a receiver the event is read and dropped.
  EXPECT_TRUE(route_room_item(R"({"v":1,"room_id":"r3","kind":"removed"})", nullptr));
}

}  // namespace
}  // namespace tavrin::client_protocol
