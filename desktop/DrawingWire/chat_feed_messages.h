#pragma once

// The desktop-to-core messages of a chat feed: opening and closing it, its
// options and viewport, gestures on rows and in the search bar, the feed's
// tail and ends, row photo QR asks, and the bubble menu's two pure questions
// with the reader of their answers. Written through a `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/chat_rows.h"
#include "desktop/DrawingWire/chat_search.h"
#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/window_messages.h"
#include "desktop/DrawingWire/window_records.h"

namespace tavrin::desktop::drawing_wire {

namespace viewport {
struct Covered {};
struct Unseen {};
struct Showing {
  std::vector<std::string> rows;  // the ChatRowId texts of the rows on screen
};
}  // namespace viewport
using ChatRoomViewport = std::variant<viewport::Covered, viewport::Unseen, viewport::Showing>;

// A gesture on a row: its case (each case keeps its own wire number), the
// row, and the further member some cases carry.
struct ChatRoomGesture {
  enum class Case : std::uint8_t {
    ShowBlocked = 0, ShowQuoted = 1, OpenLinkPreview = 2, OpenSubagent = 3, OpenFile = 4, OpenPhoto = 5,
    Rewind = 6, React = 7, OpenMiniApp = 10, PressButton = 11, Copy = 12, OpenAppReference = 13, OpenNotice = 14,
    Continue = 15, SaveFile = 16, ShareFile = 17, CopyFile = 18, CopyPhoto = 19, CopyLink = 20, OpenPhoneCall = 21,
    EndPhoneCall = 22,
  };
  Case which{};
  ChatRowId row;
  std::variant<std::monostate, std::uint32_t, std::string> member;  // an index or a text
};

enum class ChatRoomSearchCalendarKey : std::uint8_t { Left, Right, Up, Down, PageUp, PageDown, Return, Escape };
namespace search_gesture {
struct OlderMatch {};
struct NewerMatch {};
struct Calendar {
  bool open = false;
};
struct PreviousMonth {};
struct NextMonth {};
struct Day {
  std::int32_t year = 0;
  std::uint8_t month = 0, day = 0;
};
struct JumpToDate {};
struct CalendarKey {
  ChatRoomSearchCalendarKey key{};
};
}  // namespace search_gesture
// In wire case order 0..7.
using ChatRoomSearchGesture =
    std::variant<search_gesture::OlderMatch, search_gesture::NewerMatch, search_gesture::Calendar,
                 search_gesture::PreviousMonth, search_gesture::NextMonth, search_gesture::Day,
                 search_gesture::JumpToDate, search_gesture::CalendarKey>;

enum class ChatBubbleMenuEdge : std::uint8_t { Left, Right };
enum class ChatBubbleMenuCorner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
struct ChatBubbleMenuPlaces {
  PlacementFrame palette, menu;
  ChatBubbleMenuCorner palette_corner{}, menu_corner{};
  bool operator==(const ChatBubbleMenuPlaces&) const = default;
};
namespace bubble_press {
struct Message {};
struct Card {};
struct At {
  double y = 0;  // the press's height within the bubble
};
}  // namespace bubble_press
using ChatBubbleMenuPress = std::variant<bubble_press::Message, bubble_press::Card, bubble_press::At>;
namespace pressed_part {
struct Message {
  bool operator==(const Message&) const = default;
};
struct Card {
  bool operator==(const Card&) const = default;
};
struct Face {
  std::uint32_t index = 0;  // the part's place among the frames sent
  bool operator==(const Face&) const = default;
};
}  // namespace pressed_part
using ChatBubbleMenuPressedPart = std::variant<pressed_part::Message, pressed_part::Card, pressed_part::Face>;

namespace decode {
std::optional<ChatBubbleMenuPlaces> bubble_menu_places(DrawingWireReader& reader);
std::optional<ChatBubbleMenuPressedPart> bubble_menu_pressed(DrawingWireReader& reader);
ChatBubbleMenuCorner bubble_menu_corner(DrawingWireReader& reader);
}  // namespace decode

namespace answer_forms {
extern const AnswerForm<std::optional<ChatBubbleMenuPlaces>> chat_bubble_menu_frames;       // 216
extern const AnswerForm<std::optional<ChatBubbleMenuPressedPart>> chat_bubble_menu_pressed;  // 218
extern const AnswerForm<std::vector<std::string>> chat_reaction_palette;                    // 203
}  // namespace answer_forms

class ChatFeedMessages {
 public:
  explicit ChatFeedMessages(ToCoreWriter& writer) : writer_(writer) {}

  AskedMessage<ChatFeedOpened> open(ChatFeedId feed, std::string_view room, const ChatRoomOptions& options,
                                    WindowId window, ScreenInstanceNumber instance, RenderNodeNumber node);  // 30
  // Kinds 31, 34, 35, 149 and the composer's 39, 40, 44, 153, 186: the feed alone.
  ToldMessage feed(std::uint64_t kind, ChatFeedId feed);
  ToldMessage close(ChatFeedId f) { return feed(31, f); }
  ToldMessage options(ChatFeedId feed, const ChatRoomOptions& options);                  // 32
  ToldMessage viewport(ChatFeedId feed, const ChatRoomViewport& viewport);               // 33
  ToldMessage gesture(ChatFeedId feed, const ChatRoomGesture& gesture);                  // 36
  ToldMessage search(ChatFeedId feed, const ChatRoomSearchProps& props);                 // 146
  ToldMessage search_gesture(ChatFeedId feed, const ChatRoomSearchGesture& gesture);     // 147
  ToldMessage tail(ChatFeedId feed, const ChatRoomTail& tail);                           // 148
  KernelQuestion<std::vector<std::string>> reaction_palette();                           // 203
  ToldMessage photo_qr_asked(ChatFeedId feed, PictureNumber picture);                    // 208
  ToldMessage photo_qr_pressed(ChatFeedId feed, PictureNumber picture);                  // 209
  KernelQuestion<std::optional<ChatBubbleMenuPlaces>> bubble_menu_frames(
      const PlacementFrame& ground, const PlacementFrame& bubble, PlacementSize palette, PlacementSize menu,
      ChatBubbleMenuEdge edge);                                                          // 216
  KernelQuestion<std::optional<ChatBubbleMenuPressedPart>> bubble_menu_pressed(
      std::span<const PlacementFrame> parts, const ChatBubbleMenuPress& press);          // 218

 private:
  void begin_feed(std::uint64_t kind, std::uint64_t fields, ChatFeedId feed);
  void frame(const PlacementFrame& f);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
