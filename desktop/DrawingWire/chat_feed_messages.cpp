#include "desktop/DrawingWire/chat_feed_messages.h"

namespace tavrin::desktop::drawing_wire {
namespace decode {

using R = DrawingWireReader;
using P = DrawingWirePlaces;

ChatBubbleMenuCorner bubble_menu_corner(R& reader) {
  return read::case_of<ChatBubbleMenuCorner>(reader, 3, "a corner of a face of a chat bubble's menu");
}

std::optional<ChatBubbleMenuPlaces> bubble_menu_places(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) {
    ChatBubbleMenuPlaces places;
    p.next(r);
    places.palette = placement_frame(r);
    p.next(r);
    places.menu = placement_frame(r);
    p.next(r);
    places.palette_corner = bubble_menu_corner(r);
    p.next(r);
    places.menu_corner = bubble_menu_corner(r);
    return places;
  });
}

std::optional<ChatBubbleMenuPressedPart> bubble_menu_pressed(R& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return read::places(reader, [](P& p, R& r) -> ChatBubbleMenuPressedPart {
    p.next(r);
    switch (read::case_number(r, 2, "a case of which one a chat bubble's menu was asked on")) {
      case 0: return pressed_part::Message{};
      case 1: return pressed_part::Card{};
      default: p.next(r); return pressed_part::Face{read::unsigned32(r)};
    }
  });
}

}  // namespace decode

namespace answer_forms {
const AnswerForm<std::optional<ChatBubbleMenuPlaces>> chat_bubble_menu_frames{216, decode::bubble_menu_places};
const AnswerForm<std::optional<ChatBubbleMenuPressedPart>> chat_bubble_menu_pressed{218, decode::bubble_menu_pressed};
const AnswerForm<std::vector<std::string>> chat_reaction_palette{203, decode::texts};
}  // namespace answer_forms

namespace {

// Which further member a gesture's case carries.
enum class Member : std::uint8_t { None, Index, Text };
Member member_of(ChatRoomGesture::Case c) {
  using C = ChatRoomGesture::Case;
  switch (c) {
    case C::OpenFile: case C::OpenPhoto: case C::PressButton: case C::OpenAppReference: case C::SaveFile:
    case C::ShareFile: case C::CopyFile: case C::CopyPhoto:
      return Member::Index;
    case C::React: case C::OpenMiniApp: case C::CopyLink:
      return Member::Text;
    default: return Member::None;
  }
}

}  // namespace

void ChatFeedMessages::begin_feed(std::uint64_t kind, std::uint64_t fields, ChatFeedId feed) {
  writer_.begin(kind, fields);
  out().head(0x00, feed.raw_value);
}

void ChatFeedMessages::frame(const PlacementFrame& f) {
  out().head(0x80, 4);
  out().float64(f.x);
  out().float64(f.y);
  out().float64(f.width);
  out().float64(f.height);
}

AskedMessage<ChatFeedOpened> ChatFeedMessages::open(ChatFeedId feed, std::string_view room,
                                                    const ChatRoomOptions& options, WindowId window,
                                                    ScreenInstanceNumber instance, RenderNodeNumber node) {
  begin_feed(30, 6, feed);
  out().text(room);
  options.write_to(out());
  out().head(0x00, window.raw_value);
  out().head(0x00, instance.raw_value);
  out().head(0x00, node.raw_value);
  return {answer_forms::chat_feed_open, written()};
}

ToldMessage ChatFeedMessages::feed(std::uint64_t kind, ChatFeedId feed) {
  constexpr std::uint64_t kFeedOnly[] = {31, 34, 35, 149, 39, 40, 44, 153, 186};
  bool known = false;
  for (auto k : kFeedOnly) known = known || k == kind;
  if (!known) program_fault("ChatFeedMessages::feed", "kind " + std::to_string(kind) + " carries more than its feed");
  begin_feed(kind, 1, feed);
  return {written()};
}

ToldMessage ChatFeedMessages::options(ChatFeedId feed, const ChatRoomOptions& options) {
  begin_feed(32, 2, feed);
  options.write_to(out());
  return {written()};
}

ToldMessage ChatFeedMessages::viewport(ChatFeedId feed, const ChatRoomViewport& viewport) {
  begin_feed(33, 2, feed);
  if (const auto* showing = std::get_if<viewport::Showing>(&viewport)) {
    out().head(0x80, 2);
    out().head(0x00, 2);
    out().head(0x80, showing->rows.size());
    for (const auto& row : showing->rows) out().text(row);
  } else {
    out().head(0x80, 1);
    out().head(0x00, viewport.index());
  }
  return {written()};
}

ToldMessage ChatFeedMessages::gesture(ChatFeedId feed, const ChatRoomGesture& gesture) {
  const Member member = member_of(gesture.which);
  const bool fits = (member == Member::None && gesture.member.index() == 0) ||
                    (member == Member::Index && gesture.member.index() == 1) ||
                    (member == Member::Text && gesture.member.index() == 2);
  if (!fits) program_fault("ChatFeedMessages::gesture", "a row gesture whose member does not fit its case");
  begin_feed(36, 2, feed);
  out().head(0x80, member == Member::None ? 2 : 3);
  out().head(0x00, static_cast<std::uint64_t>(gesture.which));
  out().text(gesture.row.text);
  if (const auto* index = std::get_if<std::uint32_t>(&gesture.member)) out().head(0x00, *index);
  if (const auto* text = std::get_if<std::string>(&gesture.member)) out().text(*text);
  return {written()};
}

ToldMessage ChatFeedMessages::search(ChatFeedId feed, const ChatRoomSearchProps& props) {
  begin_feed(146, 2, feed);
  props.write_to(out());
  return {written()};
}

ToldMessage ChatFeedMessages::search_gesture(ChatFeedId feed, const ChatRoomSearchGesture& gesture) {
  begin_feed(147, 2, feed);
  if (const auto* calendar = std::get_if<search_gesture::Calendar>(&gesture)) {
    out().head(0x80, 2);
    out().head(0x00, 2);
    out().boolean(calendar->open);
  } else if (const auto* day = std::get_if<search_gesture::Day>(&gesture)) {
    out().head(0x80, 4);
    out().head(0x00, 5);
    out().float64(day->year);
    out().head(0x00, day->month);
    out().head(0x00, day->day);
  } else if (const auto* key = std::get_if<search_gesture::CalendarKey>(&gesture)) {
    out().head(0x80, 2);
    out().head(0x00, 7);
    out().head(0x00, static_cast<std::uint64_t>(key->key));
  } else {
    out().head(0x80, 1);
    out().head(0x00, gesture.index());
  }
  return {written()};
}

ToldMessage ChatFeedMessages::tail(ChatFeedId feed, const ChatRoomTail& tail) {
  begin_feed(148, 2, feed);
  out().head(0xA0, (tail.first ? 1 : 0) + (tail.second ? 1 : 0));
  if (tail.first) {
    out().head(0x00, 0);
    out().boolean(true);
  }
  if (tail.second) {
    out().head(0x00, 1);
    out().boolean(true);
  }
  return {written()};
}

KernelQuestion<std::vector<std::string>> ChatFeedMessages::reaction_palette() {
  writer_.begin(203, 0);
  return {answer_forms::chat_reaction_palette, written()};
}

ToldMessage ChatFeedMessages::photo_qr_asked(ChatFeedId feed, PictureNumber picture) {
  begin_feed(208, 2, feed);
  out().head(0x00, picture.raw_value);
  return {written()};
}

ToldMessage ChatFeedMessages::photo_qr_pressed(ChatFeedId feed, PictureNumber picture) {
  begin_feed(209, 2, feed);
  out().head(0x00, picture.raw_value);
  return {written()};
}

KernelQuestion<std::optional<ChatBubbleMenuPlaces>> ChatFeedMessages::bubble_menu_frames(
    const PlacementFrame& ground, const PlacementFrame& bubble, PlacementSize palette, PlacementSize menu,
    ChatBubbleMenuEdge edge) {
  writer_.begin(216, 5);
  frame(ground);
  frame(bubble);
  for (const auto& size : {palette, menu}) {
    out().head(0x80, 2);
    out().float64(size.width);
    out().float64(size.height);
  }
  out().head(0x00, static_cast<std::uint64_t>(edge));
  return {answer_forms::chat_bubble_menu_frames, written()};
}

KernelQuestion<std::optional<ChatBubbleMenuPressedPart>> ChatFeedMessages::bubble_menu_pressed(
    std::span<const PlacementFrame> parts, const ChatBubbleMenuPress& press) {
  writer_.begin(218, 2);
  out().head(0x80, parts.size());
  for (const auto& part : parts) frame(part);
  if (const auto* at = std::get_if<bubble_press::At>(&press)) {
    out().head(0x80, 2);
    out().head(0x00, 2);
    out().float64(at->y);
  } else {
    out().head(0x80, 1);
    out().head(0x00, press.index());
  }
  return {answer_forms::chat_bubble_menu_pressed, written()};
}

}  // namespace tavrin::desktop::drawing_wire
