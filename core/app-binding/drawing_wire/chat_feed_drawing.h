#pragma once

// The chat feed's core-to-desktop messages: the feed update with its rows
// (kind 20), the feed's end (21), a photo film that came (48), dictation
// levels (65) and a QR link found on a row's photo (78). Records are written
// with ascending keys and only their present keys; flags only when set. The
// meanings of the numbered cases and unnamed texts belong to the chat
// features that build the rows; this file fixes their form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/chat_blocks.h"
#include "core/base/cbor_writer.h"

namespace tavrin::drawing_wire {

// --- Parts of rows. ---
// [0] no picture, or [1, number].
using ChatPictureNumber = std::optional<std::uint64_t>;

struct ChatReplyRecord {
  std::string label;
  std::optional<std::string> first, second;
  bool flag = false;
  friend bool operator==(const ChatReplyRecord&, const ChatReplyRecord&) = default;
};
struct ChatLinkPreviewState {
  // 0: a preview (title, optional text, flag) with its image; 1 and 2 bare.
  std::uint8_t state = 1;
  std::string title;
  std::optional<std::string> text;
  bool flag = false;
  // The image: [0], [1] or [2, text].
  std::uint8_t image = 0;
  std::string image_text;
  friend bool operator==(const ChatLinkPreviewState&, const ChatLinkPreviewState&) = default;
};
struct ChatLinkPreview {
  std::string target;
  std::optional<ChatLinkPreviewState> state;
  friend bool operator==(const ChatLinkPreview&, const ChatLinkPreview&) = default;
};
// [0], [1, number] or [2]: a still or a movie's first picture.
struct ChatStill {
  std::uint8_t state = 0;
  std::uint64_t number = 0;  // state 1
  friend bool operator==(const ChatStill&, const ChatStill&) = default;
};
struct ChatAttachment {
  std::string path;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_size;
  std::optional<std::string> text2;
  bool flag3 = false;
  std::optional<std::string> text4;
  std::optional<std::uint64_t> number5;
  std::optional<std::uint32_t> number6;
  std::optional<double> real7;
  std::optional<std::uint8_t> file_class;  // 0 or 1
  bool flag9 = false;
  std::optional<std::uint32_t> number10;
  bool flag11 = false;
  std::optional<std::string> text12;
  ChatStill still;
  friend bool operator==(const ChatAttachment&, const ChatAttachment&) = default;
};
struct ChatMovie {
  std::optional<std::string> text;
  ChatStill first_picture;
  friend bool operator==(const ChatMovie&, const ChatMovie&) = default;
};
struct ChatRowFile {
  ChatAttachment attachment;
  std::string display_name;
  std::string suffix;
  std::optional<std::pair<std::string, std::string>> meta_line;
  std::uint8_t family = 0;  // 0 to 9
  std::string mark_label;
  std::optional<ChatMovie> movie;
  friend bool operator==(const ChatRowFile&, const ChatRowFile&) = default;
};
struct ChatPageReference {
  std::string path;
  std::optional<std::string> text;
  friend bool operator==(const ChatPageReference&, const ChatPageReference&) = default;
};
struct ChatUnresolvedLine {
  std::string label;
  bool flag = false;
  std::uint8_t copy = 0;  // 0 or 1
  friend bool operator==(const ChatUnresolvedLine&, const ChatUnresolvedLine&) = default;
};
struct ChatColumnPhoto {
  ChatAttachment attachment;
  std::string name;
  friend bool operator==(const ChatColumnPhoto&, const ChatColumnPhoto&) = default;
};
struct ChatAttachmentColumn {
  std::string id;
  std::vector<ChatRowFile> files;
  std::vector<ChatPageReference> pages;
  std::vector<ChatUnresolvedLine> unresolved;
  std::vector<ChatColumnPhoto> photos;
  friend bool operator==(const ChatAttachmentColumn&, const ChatAttachmentColumn&) = default;
};
struct ChatDelivery {
  std::uint8_t kind = 0;  // 0 to 3
  std::string label;
  friend bool operator==(const ChatDelivery&, const ChatDelivery&) = default;
};
struct ChatMiniAppCard {
  std::string url, title, icon, caption;
  bool flag = false;
  // The preview: [0], [1] or [2, number].
  std::uint8_t preview = 0;
  std::uint64_t preview_number = 0;
  friend bool operator==(const ChatMiniAppCard&, const ChatMiniAppCard&) = default;
};
struct ChatReferenceOpening {
  std::string url;
  std::optional<std::string> opens;  // [0], or [1, text]
  friend bool operator==(const ChatReferenceOpening&, const ChatReferenceOpening&) = default;
};
// [0], [1, picture], [2] or [3].
struct ChatReferenceDetailLine {
  std::uint8_t line = 0;
  ChatPictureNumber picture;  // line 1
  friend bool operator==(const ChatReferenceDetailLine&, const ChatReferenceDetailLine&) = default;
};
struct ChatReferenceCard {
  std::string url;
  // The face: [1, text], or [0, text, text, lines].
  bool titled = false;
  std::string face_first, face_second;
  std::vector<std::string> face_lines;
  // The form: [0]; [1, picture, detail lines]; [2, front]; [3]. The front
  // is [0], or [1, pictures] when `front` holds them.
  std::uint8_t form = 0;
  ChatPictureNumber picture;
  std::vector<ChatReferenceDetailLine> detail_lines;
  std::optional<std::vector<ChatPictureNumber>> front;
  friend bool operator==(const ChatReferenceCard&, const ChatReferenceCard&) = default;
};
struct ChatClockFormat {
  std::uint8_t kind = 0;  // 0 to 2
  std::optional<std::uint8_t> style;  // 0 to 3
  bool flag = false;
  std::optional<double> real;
  std::optional<std::string> first, second;
  friend bool operator==(const ChatClockFormat&, const ChatClockFormat&) = default;
};
struct ChatSubagentStatus {
  // [0, inline text, clock or null, text]; [1, text]; [2, text, clock or null].
  std::uint8_t status = 1;
  ChatInlineText inline_text;
  std::optional<ChatClockFormat> clock;
  std::string text;
  friend bool operator==(const ChatSubagentStatus&, const ChatSubagentStatus&) = default;
};
struct ChatCallLine {
  std::string first;
  std::uint8_t speaker = 0;  // 0 or 1
  std::string second;
  std::uint8_t mark = 0;   // 0 or 1
  std::uint8_t joins = 0;  // 0 to 3
  friend bool operator==(const ChatCallLine&, const ChatCallLine&) = default;
};
struct ChatPhoneCallCard {
  std::string title;
  std::optional<std::string> second;
  // The clock: null, [0, clock format] or [1, text].
  std::variant<std::monostate, ChatClockFormat, std::string> clock;
  std::optional<std::string> fourth;
  // The window: [0, blank] with blank [1] or [0, text, text]; [1, text,
  // text]; [2, lines]; [3, text, text].
  std::uint8_t window = 0;
  bool blank = true;  // window 0: the blank [1]
  std::string window_first, window_second;
  std::vector<ChatCallLine> lines;
  bool flag = false;
  friend bool operator==(const ChatPhoneCallCard&, const ChatPhoneCallCard&) = default;
};

// --- The row kinds. ---
struct ChatPlainRow {  // cases 0, 1, 5, 9 (with a text) and 2 (without)
  std::uint8_t kind = 2;
  std::string text;
  friend bool operator==(const ChatPlainRow&, const ChatPlainRow&) = default;
};
struct ChatUserBubble {  // 3
  std::string text;
  ChatAttachmentColumn column;
  std::optional<ChatReplyRecord> reply;
  std::vector<ChatInlineRange> ranges;
  std::optional<ChatLinkPreview> link_preview;
  bool flag = false;
  std::optional<std::string> text7;
  std::optional<ChatDelivery> delivery;
  std::optional<std::uint8_t> send_state;  // 0 to 2
  std::optional<std::string> text10;
  bool flag11 = false;
  friend bool operator==(const ChatUserBubble&, const ChatUserBubble&) = default;
};
struct ChatIncomingBubble {  // 4
  std::string text;
  ChatAttachmentColumn column;
  std::optional<ChatReplyRecord> reply;
  std::vector<ChatInlineRange> ranges;
  std::optional<ChatLinkPreview> link_preview;
  std::optional<std::string> text6;
  friend bool operator==(const ChatIncomingBubble&, const ChatIncomingBubble&) = default;
};
struct ChatSystemRow {  // 6
  std::string text;
  // The notice: none, or its record with a link (text, flag) or without.
  std::optional<std::optional<std::pair<std::string, bool>>> notice;
  struct Continue {
    std::string label;
    std::uint8_t action = 0;
    std::uint8_t state = 0;  // 0 to 2
    friend bool operator==(const Continue&, const Continue&) = default;
  };
  std::optional<Continue> continue_control;
  friend bool operator==(const ChatSystemRow&, const ChatSystemRow&) = default;
};
struct ChatAttachmentBubble {  // 7
  ChatAttachmentColumn column;
  std::optional<ChatReplyRecord> reply;
  friend bool operator==(const ChatAttachmentBubble&, const ChatAttachmentBubble&) = default;
};
struct ChatTextBubble {  // 8
  std::uint32_t number = 0;
  std::vector<ChatBlock> blocks;
  std::optional<ChatReplyRecord> reply;
  std::optional<std::string> text4;
  std::optional<ChatLinkPreview> link_preview;
  std::optional<std::string> text7;
  bool flag = false;
  std::vector<ChatMiniAppCard> mini_apps;
  std::vector<ChatReferenceOpening> openings;
  std::vector<ChatReferenceCard> cards;
  friend bool operator==(const ChatTextBubble&, const ChatTextBubble&) = default;
};
struct ChatRequestCard {  // 10
  // The unserved card: its optional text and notice.
  std::optional<std::pair<std::optional<std::string>, std::string>> unserved;
  friend bool operator==(const ChatRequestCard&, const ChatRequestCard&) = default;
};
struct ChatSubagentCard {  // 11
  std::string first, second;
  std::optional<ChatSubagentStatus> status;
  std::optional<std::string> activity;  // [0], or [1, text]
  friend bool operator==(const ChatSubagentCard&, const ChatSubagentCard&) = default;
};

struct ChatRowPortrait {
  std::uint8_t owner = 0;  // 0 or 1
  std::optional<std::string> first, second;
  std::string label;
  bool flag = false;
  friend bool operator==(const ChatRowPortrait&, const ChatRowPortrait&) = default;
};
struct ChatRowMenu {
  std::optional<std::string> text0;
  bool flag = false;
  std::optional<std::string> text2;
  std::vector<std::string> items;
  std::optional<std::string> text4;
  friend bool operator==(const ChatRowMenu&, const ChatRowMenu&) = default;
};
// The sender: [0], [1, name or null], [2] or [3].
struct ChatSender {
  std::uint8_t sender = 0;
  std::optional<std::string> name;  // sender 1
  friend bool operator==(const ChatSender&, const ChatSender&) = default;
};
// The gap: none, or a base (0 to 3) with its floors (0 or 1 each).
struct ChatGap {
  std::uint8_t base = 0;
  std::vector<std::uint8_t> floors;
  friend bool operator==(const ChatGap&, const ChatGap&) = default;
};

struct ChatRow {
  std::string id;
  std::variant<ChatPlainRow, ChatUserBubble, ChatIncomingBubble, ChatSystemRow, ChatAttachmentBubble, ChatTextBubble,
               ChatRequestCard, ChatSubagentCard, ChatPhoneCallCard>
      kind;
  std::optional<ChatGap> gap;
  std::uint8_t joins = 0;  // 0 to 3
  std::array<std::uint8_t, 3> elevation{0, 0, 0};  // own, above, below: 0 or 1
  std::optional<ChatSender> sender;
  std::uint8_t side = 0;  // bubbles only: 0 or 1
  std::optional<ChatRowPortrait> portrait;
  bool flag = false;
  std::optional<std::string> text;
  std::vector<std::pair<std::string, std::string>> badges;
  ChatRowMenu menu;
  friend bool operator==(const ChatRow&, const ChatRow&) = default;
};

// --- The feed update. ---
// [0, rows]: every row; [1, first, second, rows]: rows after first + second
// shown ones; [2, index, row]: the row now at that index.
struct ChatRowEdit {
  std::uint8_t edit = 0;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  std::vector<ChatRow> rows;
  friend bool operator==(const ChatRowEdit&, const ChatRowEdit&) = default;
};
struct ChatRoomStatus {
  std::string title;
  std::string character;
  bool flag = false;
  std::uint64_t unread = 0;
  struct Response {
    // The activity: [0], [1], [2, text] or [3, text].
    std::optional<std::pair<std::uint8_t, std::string>> activity;
    std::uint8_t side = 0;  // 0 or 1
    bool flag = false;
    friend bool operator==(const Response&, const Response&) = default;
  };
  std::optional<Response> response;
  friend bool operator==(const ChatRoomStatus&, const ChatRoomStatus&) = default;
};
// Where the list stands: [0, motion]; [1, row]; [2, row, motion].
struct ChatStand {
  std::uint8_t stand = 0;
  std::string row;
  std::uint8_t motion = 0;  // 0 or 1
  friend bool operator==(const ChatStand&, const ChatStand&) = default;
};
struct ChatArrival {
  std::string row;
  std::uint8_t rise = 0;  // 0 or 1
  double first_opacity = 0;
  bool flag = false;
  double anchor_x = 0;
  double anchor_y = 0;
  friend bool operator==(const ChatArrival&, const ChatArrival&) = default;
};
struct ChatQueuedAttachment {
  std::string id, name, suffix;
  std::uint8_t state = 0;   // 0 to 4
  std::uint8_t family = 0;  // 0 to 9
  bool flag5 = false;
  std::string mark_label;
  bool flag7 = false;
  friend bool operator==(const ChatQueuedAttachment&, const ChatQueuedAttachment&) = default;
};
struct ChatComposerState {
  std::string placeholder;
  std::uint8_t input = 0;  // 0 to 2
  std::optional<ChatReplyRecord> reply;
  // The core's send state 0 to 3; the wire carries 0, 1, 3, 2.
  std::uint8_t send = 0;
  struct Alert {
    std::string first, second, third;
    std::uint64_t number = 0;
    friend bool operator==(const Alert&, const Alert&) = default;
  };
  std::optional<Alert> alert;
  std::array<std::string, 10> labels;
  std::uint8_t call_button = 0;  // 0 to 2
  bool add_open = false;
  std::vector<ChatQueuedAttachment> attachments;
  std::optional<std::string> queue_text;
  std::uint8_t photo_limit = 1;  // 1 to 255, written only when the add control is open
  std::uint8_t dictation_phase = 0;  // 0 to 3
  std::string pill_label;
  std::string cancel_label;
  std::uint8_t microphone = 0;  // 0 to 2
  friend bool operator==(const ChatComposerState&, const ChatComposerState&) = default;
};
// [0, text], [1, u32] or [2, text].
struct ChatBodyChange {
  std::uint8_t change = 0;
  std::string text;
  std::uint32_t number = 0;
  friend bool operator==(const ChatBodyChange&, const ChatBodyChange&) = default;
};
struct ChatComposer {
  ChatComposerState state;
  std::optional<ChatBodyChange> body_change;
  friend bool operator==(const ChatComposer&, const ChatComposer&) = default;
};
struct ChatCalendarDay {
  std::int32_t day = 0;
  std::uint8_t second = 0;
  std::uint8_t third = 0;
  std::uint32_t fourth = 0;
  std::uint8_t face = 0;  // 0 to 2
  bool flag = false;
  std::string text;
  friend bool operator==(const ChatCalendarDay&, const ChatCalendarDay&) = default;
};
struct ChatSearchCalendar {
  std::string title;
  std::vector<std::string> weekdays;
  std::vector<std::vector<std::optional<ChatCalendarDay>>> weeks;
  bool flag3 = false, flag4 = false, flag5 = false;
  std::string jump_label, older_label, newer_label;
  friend bool operator==(const ChatSearchCalendar&, const ChatSearchCalendar&) = default;
};
struct ChatSearchMode {
  std::optional<std::string> first, second;
  bool flag2 = false, flag3 = false;
  std::string older_label, newer_label;
  std::optional<ChatSearchCalendar> calendar;
  std::string calendar_label, keyboard_label;
  friend bool operator==(const ChatSearchMode&, const ChatSearchMode&) = default;
};
struct ChatSearchState {
  // What stands in the list's place, in the core's one byte: 0 and 1 the
  // case [2, flag], 2 the case [0], 3 the case [1].
  std::uint8_t list_place = 2;
  std::optional<ChatSearchMode> mode;
  bool tail_first = false, tail_second = false;
  friend bool operator==(const ChatSearchState&, const ChatSearchState&) = default;
};
struct ChatFeedUpdate {
  std::vector<ChatRowEdit> edits;
  ChatRoomStatus status;
  std::vector<ChatStand> steps;
  std::optional<ChatComposer> composer;
  ChatSearchState search;
  std::vector<ChatArrival> arrivals;
  // The mounted row cards of the update, one entry per row: the rows of all
  // edits take the entries in order, and rows past the list's end have no
  // card. Only system and request rows write theirs.
  std::vector<std::optional<std::uint64_t>> cards;
  friend bool operator==(const ChatFeedUpdate&, const ChatFeedUpdate&) = default;
};

struct ChatFeedUpdated {  // 20
  std::uint64_t feed = 0;
  ChatFeedUpdate update;
  friend bool operator==(const ChatFeedUpdated&, const ChatFeedUpdated&) = default;
};
struct ChatFeedEnded {  // 21
  std::uint64_t feed = 0;
  friend bool operator==(const ChatFeedEnded&, const ChatFeedEnded&) = default;
};
struct ChatFilmCame {  // 48
  std::uint64_t feed = 0;
  std::string row;
  std::uint32_t photo = 0;
  friend bool operator==(const ChatFilmCame&, const ChatFilmCame&) = default;
};
struct ChatDictationLevels {  // 65
  std::uint64_t feed = 0;
  std::uint64_t sequence = 0;
  std::vector<double> levels;
  std::uint64_t span_ms = 0;
  friend bool operator==(const ChatDictationLevels&, const ChatDictationLevels&) = default;
};
struct ChatRowPhotoQrLinked {  // 78
  std::uint64_t feed = 0;
  std::uint64_t photo = 0;
  ChatPhotoQrChip chip;
  friend bool operator==(const ChatRowPhotoQrLinked&, const ChatRowPhotoQrLinked&) = default;
};

struct ChatFeedDrawing {
  std::variant<ChatFeedUpdated, ChatFeedEnded, ChatFilmCame, ChatDictationLevels, ChatRowPhotoQrLinked> message;
  [[nodiscard]] std::uint64_t kind() const;
  friend bool operator==(const ChatFeedDrawing&, const ChatFeedDrawing&) = default;
};

void encode_message(const ChatFeedDrawing& m, render::wire::cbor::Output& out);

}  // namespace tavrin::drawing_wire
