#pragma once

// The chat feed and composer messages (kinds 30 to 49, 125 and 134 to 137):
// what happens in a chat feed the desktop opened. Every message begins with
// the feed id the desktop chose for the feed.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

// The flags of a chat room atom; an absent key is false.
struct ChatRoomOptions {
  bool elevate_markdown_cards = false;
  bool elevate_bundle_cards = false;
  bool offer_file_delete = false;
  friend bool operator==(const ChatRoomOptions&, const ChatRoomOptions&) = default;
};

// Where the feed list stands: away, hidden, or showing these rows.
struct ChatRoomViewport {
  enum class Case : std::uint8_t { away = 0, hidden = 1, showing = 2 };
  Case where = Case::away;
  std::vector<std::string> rows;  // `showing` only, in the list's order
  friend bool operator==(const ChatRoomViewport&, const ChatRoomViewport&) = default;
};

// A gesture on a row. The wire numbers of the cases; 8 and 9 are unassigned.
enum class ChatRoomGestureCase : std::uint8_t {
  show_blocked = 0,
  show_quoted = 1,
  open_link_preview = 2,
  open_subagent = 3,
  open_file = 4,
  open_photo = 5,
  rewind = 6,
  react = 7,
  open_mini_app = 10,
  press_button = 11,
  copy = 12,
  open_app_reference = 13,
  open_notice = 14,
  continue_ = 15,
  save_file = 16,
  share_file = 17,
  copy_file = 18,
  copy_photo = 19,
  copy_link = 20,
  open_phone_call = 21,
  end_phone_call = 22,
};
struct ChatRoomGesture {
  ChatRoomGestureCase gesture = ChatRoomGestureCase::show_blocked;
  std::string row;
  // The case's own value: an index, a text (reaction, mini-app key, link),
  // or nothing.
  std::variant<std::monostate, std::uint32_t, std::string> value;
  friend bool operator==(const ChatRoomGesture&, const ChatRoomGesture&) = default;
};

enum class ChatRoomOfferDoor : std::uint8_t { files = 0, drop = 1, photos = 2, other = 3, paste = 4 };

struct ChatFeedOpen {  // 30, asked
  std::string room;
  ChatRoomOptions options;
  std::uint64_t window = 0;
  std::uint64_t instance = 0;
  std::uint64_t node = 0;
  friend bool operator==(const ChatFeedOpen&, const ChatFeedOpen&) = default;
};
struct ChatFeedClose {  // 31
  friend bool operator==(const ChatFeedClose&, const ChatFeedClose&) = default;
};
struct ChatFeedOptions {  // 32
  ChatRoomOptions options;
  friend bool operator==(const ChatFeedOptions&, const ChatFeedOptions&) = default;
};
struct ChatFeedViewport {  // 33
  ChatRoomViewport viewport;
  friend bool operator==(const ChatFeedViewport&, const ChatFeedViewport&) = default;
};
struct ChatFeedTopReached {  // 34
  friend bool operator==(const ChatFeedTopReached&, const ChatFeedTopReached&) = default;
};
struct ChatFeedUnreadDividerWithdrawn {  // 35
  friend bool operator==(const ChatFeedUnreadDividerWithdrawn&, const ChatFeedUnreadDividerWithdrawn&) = default;
};
struct ChatFeedGesture {  // 36
  ChatRoomGesture gesture;
  friend bool operator==(const ChatFeedGesture&, const ChatFeedGesture&) = default;
};
struct ChatComposerTextEdited {  // 37: the composer's whole text
  std::string text;
  friend bool operator==(const ChatComposerTextEdited&, const ChatComposerTextEdited&) = default;
};
struct ChatComposerStartReply {  // 38
  std::string row;
  friend bool operator==(const ChatComposerStartReply&, const ChatComposerStartReply&) = default;
};
struct ChatComposerDismissReply {  // 39
  friend bool operator==(const ChatComposerDismissReply&, const ChatComposerDismissReply&) = default;
};
struct ChatComposerSend {  // 40
  friend bool operator==(const ChatComposerSend&, const ChatComposerSend&) = default;
};
struct ChatComposerAlertSeen {  // 41
  std::uint64_t alert = 0;
  friend bool operator==(const ChatComposerAlertSeen&, const ChatComposerAlertSeen&) = default;
};
// Kinds 42 and 43: the row's requests 3 and 4 (the desktop does not send
// them; the core accepts them).
struct ChatRowRequest {
  std::uint8_t request = 3;
  std::string row;
  friend bool operator==(const ChatRowRequest&, const ChatRowRequest&) = default;
};
struct ChatComposerCall {  // 44
  friend bool operator==(const ChatComposerCall&, const ChatComposerCall&) = default;
};
struct ChatComposerAttach {  // 45
  std::vector<std::string> paths;
  ChatRoomOfferDoor door = ChatRoomOfferDoor::files;
  friend bool operator==(const ChatComposerAttach&, const ChatComposerAttach&) = default;
};
// Kinds 46, 47 and 135: an attachment of the composer's queue is removed,
// retried, or (the pasted-text attachment) taken back into the text.
struct ChatComposerAttachmentAction {
  enum class Action : std::uint8_t { remove, retry, take_pasted_text };
  Action action = Action::remove;
  std::string attachment;
  friend bool operator==(const ChatComposerAttachmentAction&, const ChatComposerAttachmentAction&) = default;
};
struct ChatComposerPasteText {  // 134, asked
  std::string text;
  friend bool operator==(const ChatComposerPasteText&, const ChatComposerPasteText&) = default;
};
// Kinds 48 (asked) and 49: a card the feed brought is held over its row or
// let go.
struct ChatCard {
  bool attach = true;
  std::uint64_t instance = 0;
  friend bool operator==(const ChatCard&, const ChatCard&) = default;
};
// Kinds 125 (asked, a mini-app picture), 136 (asked) and 137 (unreadable).
struct ChatFeedPictureAsked {
  enum class Case : std::uint8_t { mini_app_picture, picture, unreadable };
  Case what = Case::picture;
  std::uint64_t number = 0;
  friend bool operator==(const ChatFeedPictureAsked&, const ChatFeedPictureAsked&) = default;
};

struct ChatFeedToCore {
  std::uint64_t feed = 0;
  std::variant<ChatFeedOpen, ChatFeedClose, ChatFeedOptions, ChatFeedViewport, ChatFeedTopReached,
               ChatFeedUnreadDividerWithdrawn, ChatFeedGesture, ChatComposerTextEdited, ChatComposerStartReply,
               ChatComposerDismissReply, ChatComposerSend, ChatComposerAlertSeen, ChatRowRequest, ChatComposerCall,
               ChatComposerAttach, ChatComposerAttachmentAction, ChatComposerPasteText, ChatCard,
               ChatFeedPictureAsked>
      message;
  friend bool operator==(const ChatFeedToCore&, const ChatFeedToCore&) = default;
};

// The feed's search bar and calendar, and the end of its list (kinds 146 to
// 149), each about the feed with the id `feed`.
struct ChatRoomSearchProps {
  bool active = false;
  std::string query;
  bool focus = false;
  friend bool operator==(const ChatRoomSearchProps&, const ChatRoomSearchProps&) = default;
};
struct ChatRoomSearchDay {
  std::int32_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  friend bool operator==(const ChatRoomSearchDay&, const ChatRoomSearchDay&) = default;
};
enum class ChatCalendarKey : std::uint8_t {
  left = 0, right = 1, up = 2, down = 3, page_up = 4, page_down = 5, enter = 6, escape = 7,
};
struct ChatRoomSearchGesture {
  enum class Case : std::uint8_t {
    older_match = 0,
    newer_match = 1,
    calendar = 2,
    previous_month = 3,
    next_month = 4,
    day = 5,
    jump_to_date = 6,
    calendar_key = 7,
  };
  Case gesture = Case::older_match;
  bool show = false;            // `calendar`: the calendar is to open
  ChatRoomSearchDay day;        // `day`
  ChatCalendarKey key = ChatCalendarKey::left;  // `calendar_key`
  friend bool operator==(const ChatRoomSearchGesture&, const ChatRoomSearchGesture&) = default;
};
struct ChatRoomTail {
  bool end_shows = false;
  bool at_end = false;
  friend bool operator==(const ChatRoomTail&, const ChatRoomTail&) = default;
};
struct ChatFeedBottomReached {  // 149
  friend bool operator==(const ChatFeedBottomReached&, const ChatFeedBottomReached&) = default;
};
struct ChatSearchToCore {
  std::uint64_t feed = 0;
  std::variant<ChatRoomSearchProps, ChatRoomSearchGesture, ChatRoomTail, ChatFeedBottomReached> message;
  friend bool operator==(const ChatSearchToCore&, const ChatSearchToCore&) = default;
};

// Reads the places of a chat search kind; none for a kind of another group.
[[nodiscard]] Result<std::optional<ChatSearchToCore>> read_chat_search_message(std::uint64_t kind,
                                                                               cbor::Reader& reader,
                                                                               cbor::Places& places);

// Reads the places of a chat feed kind; none for a kind of another group.
[[nodiscard]] Result<std::optional<ChatFeedToCore>> read_chat_feed_message(std::uint64_t kind, cbor::Reader& reader,
                                                                           cbor::Places& places);

// A 64-bit float holding a whole number in the signed 32-bit range.
[[nodiscard]] Result<std::int32_t> read_whole_i32(cbor::Reader& reader);

[[nodiscard]] Result<ChatRoomOptions> read_chat_room_options(cbor::Reader& reader);
[[nodiscard]] Result<ChatRoomViewport> read_chat_room_viewport(cbor::Reader& reader);
[[nodiscard]] Result<ChatRoomGesture> read_chat_room_gesture(cbor::Reader& reader);

}  // namespace tavrin::drawing_wire
