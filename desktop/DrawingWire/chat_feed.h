#pragma once

// The chat feed messages of a batch (kinds 20, 21, 48, 65 and 78), the answers
// of three asked chat messages (kinds 30, 48 and 134), and the room options
// the desktop writes.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/chat_composer.h"
#include "desktop/DrawingWire/chat_rows.h"
#include "desktop/DrawingWire/chat_search.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

struct ChatFeedIdTag { static constexpr const char* name = "ChatFeedId"; };
struct ChatFeedId {
  std::uint64_t raw_value = 0;
  bool operator==(const ChatFeedId&) const = default;
};
struct ChatPhotoFilm {
  ChatRowId row;
  std::uint32_t photo = 0;
  bool operator==(const ChatPhotoFilm&) const = default;
};
// Equal when the texts and the captions, item by item, are equal.
struct ChatPhotoQrChip {
  std::string text;
  std::vector<std::string> captions;
  bool operator==(const ChatPhotoQrChip&) const = default;
};

struct RowEditReset {
  std::vector<ChatRoomRow> rows;
  bool operator==(const RowEditReset&) const = default;
};
struct RowEditSplice {
  std::uint32_t at = 0, removed = 0;
  std::vector<ChatRoomRow> rows;
  bool operator==(const RowEditSplice&) const = default;
};
struct RowEditUpdate {
  std::uint32_t at = 0;
  ChatRoomRow row;
  bool operator==(const RowEditUpdate&) const = default;
};
using ChatRoomRowEdit = std::variant<RowEditReset, RowEditSplice, RowEditUpdate>;

enum class ChatStandMotion : std::uint8_t { Immediate, Animated };
struct StandLatest {
  ChatStandMotion motion{};
  bool operator==(const StandLatest&) const = default;
};
struct StandTop {
  ChatRowId row;
  bool operator==(const StandTop&) const = default;
};
struct StandCenter {
  ChatRowId row;
  ChatStandMotion motion{};
  bool operator==(const StandCenter&) const = default;
};
using ChatRoomStand = std::variant<StandLatest, StandTop, StandCenter>;

enum class ChatArrivalRise : std::uint8_t { Sent, Received };
struct ChatRowArrival {
  ChatRowId row;
  ChatArrivalRise rise{};
  double first_opacity = 0;
  bool scaled = false;
  double anchor_x = 0, anchor_y = 0;
  bool operator==(const ChatRowArrival&) const = default;
};

enum class ChatActivityCase : std::uint8_t { Thinking, Typing, Tool, Retrying };
struct ChatActivityValue {
  ChatActivityCase which{};
  std::string text;  // for Tool and Retrying
  bool operator==(const ChatActivityValue&) const = default;
};
struct ChatResponseMark {
  std::optional<ChatActivityValue> activity;
  std::uint8_t side = 0;
  bool flag = false;
  bool operator==(const ChatResponseMark&) const = default;
};
struct ChatRoomStatus {
  std::string title, character_name;
  bool flag = false;
  std::uint32_t unread_count = 0;
  std::optional<ChatResponseMark> response;
  bool operator==(const ChatRoomStatus&) const = default;
};

struct ChatRoomFeedUpdate {
  ChatRoomStatus status;
  ChatRoomComposer composer;
  ChatRoomSearch search;
  std::vector<ChatRoomRowEdit> edits;
  std::vector<ChatRoomStand> steps;  // each step is a stand
  std::vector<ChatRowArrival> arrivals;
  bool operator==(const ChatRoomFeedUpdate&) const = default;
};

struct ChatRoomDictationLevels {
  std::uint64_t sequence = 0;
  std::vector<double> levels;
  Ticks duration{};
  bool operator==(const ChatRoomDictationLevels&) const = default;
};

namespace chat {
struct FeedUpdate {
  ChatFeedId feed;
  ChatRoomFeedUpdate update;
  bool operator==(const FeedUpdate&) const = default;
};
struct FeedEnded {
  ChatFeedId feed;
  bool operator==(const FeedEnded&) const = default;
};
struct FilmCame {
  ChatFeedId feed;
  ChatPhotoFilm film;
  bool operator==(const FilmCame&) const = default;
};
struct DictationLevels {
  ChatFeedId feed;
  ChatRoomDictationLevels levels;
  bool operator==(const DictationLevels&) const = default;
};
struct PhotoQrLinked {
  ChatFeedId feed;
  std::uint64_t thumbnail = 0;
  ChatPhotoQrChip chip;
  bool operator==(const PhotoQrLinked&) const = default;
};
}  // namespace chat
using ChatToDrawing =
    std::variant<chat::FeedUpdate, chat::FeedEnded, chat::FilmCame, chat::DictationLevels, chat::PhotoQrLinked>;

enum class ChatFeedOpenedCase : std::uint8_t { Opened, Absent, Refused };
struct ChatFeedOpened {
  ChatFeedOpenedCase which{};
  std::uint8_t error = 0;  // for Refused
  bool operator==(const ChatFeedOpened&) const = default;
};
enum class ChatCardAttachOutcome : std::uint8_t { Attached, NotStanding };
enum class ChatRoomTextPaste : std::uint8_t { Body, Attached };

struct ChatRoomOptions {
  bool elevate_markdown_cards = false, elevate_bundle_cards = false, offer_file_delete = false;
  // A map of the flags that are true, each as its key and true.
  void write_to(DrawingWireBuffer& buffer) const;
};

namespace decode {
// Reads the fields of a chat kind after its kind number.
ChatToDrawing chat_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
ChatRoomFeedUpdate feed_update(DrawingWireReader& reader);
ChatFeedOpened chat_feed_opened(DrawingWireReader& reader);
// [captions (texts), text]
ChatPhotoQrChip photo_qr_chip(DrawingWireReader& reader);
ChatCardAttachOutcome card_attached(DrawingWireReader& reader);
ChatRoomTextPaste text_paste(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
