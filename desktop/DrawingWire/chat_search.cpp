#include "desktop/DrawingWire/chat_search.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {
namespace {

using R = DrawingWireReader;

using read::case_number;

ChatRoomList list_place(R& reader) {
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    p.next(r);
    ChatRoomList list;
    list.which = static_cast<ChatRoomListCase>(case_number(r, 2, "a case of what stands in the list's place"));
    if (list.which == ChatRoomListCase::Window) {
      p.next(r);
      list.holds_latest = r.read_bool();
    }
    return list;
  });
}

ChatRoomTail tail(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  ChatRoomTail t;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: t.first = reader.read_bool(); break;
      case 1: t.second = reader.read_bool(); break;
      default: reader.skip();
    }
  }
  return t;
}

std::optional<ChatRoomSearchDay> slot(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](DrawingWirePlaces& p, R& r) {
    ChatRoomSearchDay d;
    p.next(r);
    d.year = read::signed32(r, "a signed integer of 32 bits");
    p.next(r);
    d.month = read::unsigned8(r);
    p.next(r);
    d.day = read::unsigned8(r);
    p.next(r);
    d.count = read::unsigned32(r);
    p.next(r);
    d.face = static_cast<ChatRoomSearchDayFace>(case_number(r, 2, "a case of a calendar day's face"));
    p.next(r);
    d.current = r.read_bool();
    p.next(r);
    d.label = r.read_text();
    return d;
  });
}

ChatRoomSearchCalendar calendar(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> title, jump, older, newer;
  std::optional<std::vector<std::string>> weekdays;
  std::optional<std::vector<ChatRoomSearchWeek>> weeks;
  ChatRoomSearchCalendar c;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: title = reader.read_text(); break;
      case 1: weekdays = read::texts(reader); break;
      case 2:
        weeks = read::list<ChatRoomSearchWeek>(reader, [](R& r) {
          return read::list<std::optional<ChatRoomSearchDay>>(r, slot);
        });
        break;
      case 3: c.older_month_live = reader.read_bool(); break;
      case 4: c.newer_month_live = reader.read_bool(); break;
      case 5: c.jump_live = reader.read_bool(); break;
      case 6: jump = reader.read_text(); break;
      case 7: older = reader.read_text(); break;
      case 8: newer = reader.read_text(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  c.title = read::required(std::move(title), at, "a search calendar with a title");
  c.weekdays = read::required(std::move(weekdays), at, "a search calendar with its weekdays");
  c.weeks = read::required(std::move(weeks), at, "a search calendar with its weeks");
  c.jump_label = read::required(std::move(jump), at, "a search calendar with the jump's label");
  c.older_month_label = read::required(std::move(older), at, "a search calendar with the older month's label");
  c.newer_month_label = read::required(std::move(newer), at, "a search calendar with the newer month's label");
  return c;
}

ChatRoomSearchMode mode(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<std::string> older, newer, calendar_label, keyboard_label;
  ChatRoomSearchMode m;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: m.term = reader.read_text(); break;
      case 1: m.counter = reader.read_text(); break;
      case 2: m.older_live = reader.read_bool(); break;
      case 3: m.newer_live = reader.read_bool(); break;
      case 4: older = reader.read_text(); break;
      case 5: newer = reader.read_text(); break;
      case 6: m.calendar = calendar(reader); break;
      case 7: calendar_label = reader.read_text(); break;
      case 8: keyboard_label = reader.read_text(); break;
      default: reader.skip();
    }
  }
  const auto at = record.start();
  m.older_match_label = read::required(std::move(older), at, "a search mode with the older match's label");
  m.newer_match_label = read::required(std::move(newer), at, "a search mode with the newer match's label");
  m.calendar_button_label = read::required(std::move(calendar_label), at, "a search mode with the calendar button's label");
  m.keyboard_button_label = read::required(std::move(keyboard_label), at, "a search mode with the keyboard button's label");
  return m;
}

}  // namespace

ChatRoomSearch chat_search(R& reader) {
  auto record = DrawingWireRecord::read(reader);
  std::optional<ChatRoomList> place;
  std::optional<ChatRoomTail> t;
  ChatRoomSearch s;
  while (auto key = record.try_read_key(reader)) {
    switch (*key) {
      case 0: place = list_place(reader); break;
      case 1: s.mode = mode(reader); break;
      case 2: t = tail(reader); break;
      default: reader.skip();
    }
  }
  s.list_place = read::required(place, record.start(), "a search state with the list's place");
  s.tail = read::required(t, record.start(), "a search state with the list's tail");
  return s;
}

}  // namespace decode

void ChatRoomSearchProps::write_to(DrawingWireBuffer& buffer) const {
  buffer.head(0xA0, 1 + (active ? 1 : 0) + (focus ? 1 : 0));
  if (active) {
    buffer.head(0x00, 0);
    buffer.boolean(true);
  }
  buffer.head(0x00, 1);
  buffer.text(query);
  if (focus) {
    buffer.head(0x00, 2);
    buffer.boolean(true);
  }
}

}  // namespace tavrin::desktop::drawing_wire
