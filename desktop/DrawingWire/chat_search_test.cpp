#include "desktop/DrawingWire/chat_search.h"

#include <gtest/gtest.h>

#include "desktop/WireBytes/testing/cbor_builder.h"
#include "desktop/WireBytes/testing/hex.h"

namespace tavrin::desktop::drawing_wire {
namespace {

using testing::C;

std::variant<ChatRoomSearch, DrawingWireFault> read_search(const C& c) {
  try {
    DrawingWireReader reader(c.bytes());
    auto s = decode::chat_search(reader);
    reader.finish();
    return s;
  } catch (const DrawingWireException& e) {
    return e.fault();
  }
}

std::string fault_text(const std::variant<ChatRoomSearch, DrawingWireFault>& got) {
  if (const auto* f = std::get_if<DrawingWireFault>(&got)) {
    if (const auto* m = std::get_if<Malformed>(f)) return m->expected;
    return to_string(*f);
  }
  return "none";
}

C day(C year, std::uint64_t face) {
  return C::arr({year, C::u(12), C::u(5), C::u(3), C::u(face), C::b(true), C::t("5")});
}

C calendar(std::optional<C> weekdays, C week) {
  if (!weekdays) {
    return C::map({{0, C::t("December")}, {2, C::arr({week})}, {6, C::t("Jump")}, {7, C::t("<")}, {8, C::t(">")}});
  }
  return C::map({{0, C::t("December")}, {1, *weekdays}, {2, C::arr({week})}, {6, C::t("Jump")}, {7, C::t("<")},
                 {8, C::t(">")}});
}

C mode(std::optional<C> cal) {
  if (!cal) return C::map({{4, C::t("older")}, {5, C::t("newer")}, {7, C::t("cal")}, {8, C::t("kbd")}});
  return C::map({{4, C::t("older")}, {5, C::t("newer")}, {6, *cal}, {7, C::t("cal")}, {8, C::t("kbd")}});
}

C state(C place, std::optional<C> m) {
  if (!m) return C::map({{0, place}, {2, C::map({{1, C::b(true)}})}});
  return C::map({{0, place}, {1, *m}, {2, C::map({{1, C::b(true)}})}});
}

TEST(ChatSearchDecoder, StatesModesAndCalendars) {
  auto plain = read_search(state(C::arr({C::u(2), C::b(false)}), std::nullopt));
  ASSERT_EQ(fault_text(plain), "none");
  EXPECT_EQ(std::get<ChatRoomSearch>(plain).list_place, (ChatRoomList{ChatRoomListCase::Window, false}));
  EXPECT_FALSE(std::get<ChatRoomSearch>(plain).mode);
  EXPECT_TRUE(std::get<ChatRoomSearch>(plain).tail.second);
  EXPECT_EQ(fault_text(read_search(state(C::map({}), std::nullopt))), "an array");
  EXPECT_EQ(fault_text(read_search(C::map({{0, C::arr({C::u(0)})}}))), "a search state with the list's tail");
  EXPECT_EQ(fault_text(read_search(state(C::arr({C::u(3)}), std::nullopt))), "a case of what stands in the list's place");

  auto no_calendar = read_search(state(C::arr({C::u(0)}), mode(std::nullopt)));
  ASSERT_EQ(fault_text(no_calendar), "none");
  EXPECT_FALSE(std::get<ChatRoomSearch>(no_calendar).mode->calendar);

  C week = C::arr({C::null(), day(C::f(2026), 2)});
  auto with_calendar = read_search(state(C::arr({C::u(0)}), mode(calendar(C::arr({}), week))));
  ASSERT_EQ(fault_text(with_calendar), "none");
  const auto& cal = *std::get<ChatRoomSearch>(with_calendar).mode->calendar;
  EXPECT_TRUE(cal.weekdays.empty());
  ASSERT_EQ(cal.weeks.at(0).size(), 2u);
  EXPECT_FALSE(cal.weeks[0][0]);
  EXPECT_EQ(cal.weeks[0][1]->face, ChatRoomSearchDayFace::Selected);
  EXPECT_EQ(cal.weeks[0][1]->year, 2026);

  EXPECT_EQ(fault_text(read_search(state(C::arr({C::u(0)}), mode(calendar(std::nullopt, week))))),
            "a search calendar with its weekdays");
  EXPECT_EQ(fault_text(read_search(state(C::arr({C::u(0)}), mode(calendar(C::arr({}), C::arr({day(C::f(2026), 3)})))))),
            "a case of a calendar day's face");
  EXPECT_EQ(fault_text(read_search(state(C::arr({C::u(0)}), mode(calendar(C::arr({}), C::arr({day(C::f(2024.5), 0)})))))),
            "a signed integer of 32 bits");
}

TEST(ChatRoomSearchProps, WritesTheFlagsThatHold) {
  DrawingWireBuffer buffer;
  ChatRoomSearchProps{false, "q", false}.write_to(buffer);
  EXPECT_EQ(testing::to_hex(buffer.written()), "A1 01 61 71");
  buffer.clear();
  ChatRoomSearchProps{true, "q", true}.write_to(buffer);
  EXPECT_EQ(testing::to_hex(buffer.written()), "A3 00 F5 01 61 71 02 F5");
}

}  // namespace
}  // namespace tavrin::desktop::drawing_wire
