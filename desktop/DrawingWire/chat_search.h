#pragma once

// The chat room's search state, sent with every feed update (what stands in
// the list's place, the search mode with its calendar, the room's tail), and
// the search props the desktop writes back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

enum class ChatRoomListCase : std::uint8_t { Feed, Preparing, Window };
struct ChatRoomList {
  ChatRoomListCase which{};
  bool holds_latest = false;  // for Window
  bool operator==(const ChatRoomList&) const = default;
};
struct ChatRoomTail {
  bool first = false, second = false;
  bool operator==(const ChatRoomTail&) const = default;
};
enum class ChatRoomSearchDayFace : std::uint8_t { Plain, Today, Selected };
struct ChatRoomSearchDay {
  std::int32_t year = 0;
  std::uint8_t month = 0, day = 0;
  std::uint32_t count = 0;
  ChatRoomSearchDayFace face{};
  bool current = false;
  std::string label;
  bool operator==(const ChatRoomSearchDay&) const = default;
};
using ChatRoomSearchWeek = std::vector<std::optional<ChatRoomSearchDay>>;
struct ChatRoomSearchCalendar {
  std::string title;
  std::vector<std::string> weekdays;
  std::vector<ChatRoomSearchWeek> weeks;
  bool older_month_live = false, newer_month_live = false, jump_live = false;
  std::string jump_label, older_month_label, newer_month_label;
  bool operator==(const ChatRoomSearchCalendar&) const = default;
};
struct ChatRoomSearchMode {
  std::optional<std::string> term, counter;
  bool older_live = false, newer_live = false;
  std::string older_match_label, newer_match_label;
  std::optional<ChatRoomSearchCalendar> calendar;
  std::string calendar_button_label, keyboard_button_label;
  bool operator==(const ChatRoomSearchMode&) const = default;
};
struct ChatRoomSearch {
  ChatRoomList list_place;
  std::optional<ChatRoomSearchMode> mode;
  ChatRoomTail tail;
  bool operator==(const ChatRoomSearch&) const = default;
};

// Written by the desktop: key 0 true when active, key 1 the query, key 2
// true when focused; a false flag is left out.
struct ChatRoomSearchProps {
  bool active = false;
  std::string query;
  bool focus = false;
  void write_to(DrawingWireBuffer& buffer) const;
};

namespace decode {
ChatRoomSearch chat_search(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
