#pragma once

// The desktop-to-core messages of a chat room's composer and of the cards in
// its feed: edits, replies, alerts, attachments handed over, cards attached
// and detached, pasted text and the feed's pictures. The composer messages
// that carry the feed alone (39, 40, 44, 153, 186) are `ChatFeedMessages::feed`.
// Written through a `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/DrawingWire/chat_cards.h"
#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/chat_rows.h"
#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"

namespace tavrin::desktop::drawing_wire {

// The way by which files were handed over to the composer.
enum class ChatRoomOfferDoor : std::uint8_t { FilePanel, Drop, PhotoPicker, Camera, Paste };

// One queued attachment of the composer, written as its text.
struct ChatRoomComposerAttachmentId {
  std::string text;
  bool operator==(const ChatRoomComposerAttachmentId&) const = default;
};

class ChatComposerMessages {
 public:
  explicit ChatComposerMessages(ToCoreWriter& writer) : writer_(writer) {}

  ToldMessage text_edited(ChatFeedId feed, std::string_view text);                       // 37
  ToldMessage start_reply(ChatFeedId feed, const ChatRowId& row);                        // 38
  ToldMessage alert_seen(ChatFeedId feed, std::uint64_t alert);                          // 41
  ToldMessage attach(ChatFeedId feed, std::span<const std::string> paths, ChatRoomOfferDoor door);  // 45
  ToldMessage remove_attachment(ChatFeedId feed, const ChatRoomComposerAttachmentId& id) {
    return attachment(46, feed, id);
  }
  ToldMessage retry_attachment(ChatFeedId feed, const ChatRoomComposerAttachmentId& id) {
    return attachment(47, feed, id);
  }
  ToldMessage take_pasted_text(ChatFeedId feed, const ChatRoomComposerAttachmentId& id) {
    return attachment(135, feed, id);
  }
  AskedMessage<ChatCardAttachOutcome> card_attach(ChatFeedId feed, ScreenInstanceNumber card);        // 48
  ToldMessage card_detach(ChatFeedId feed, ScreenInstanceNumber card);                                 // 49
  AskedMessage<std::optional<ImagePicture>> mini_app_picture(ChatFeedId feed, ChatMiniAppPictureNumber picture);  // 125
  AskedMessage<ChatRoomTextPaste> paste_text(ChatFeedId feed, std::string_view text);                 // 134
  AskedMessage<std::optional<ImagePicture>> feed_picture(ChatFeedId feed, PictureNumber picture);     // 136
  ToldMessage feed_picture_unreadable(ChatFeedId feed, PictureNumber picture);                        // 137
  ToldMessage camera_entry(ChatFeedId feed);                                                          // 160
  ToldMessage dictation_press(ChatFeedId feed, const std::optional<std::string>& text);               // 185

 private:
  ToldMessage attachment(std::uint64_t kind, ChatFeedId feed, const ChatRoomComposerAttachmentId& id);
  void begin_feed(std::uint64_t kind, std::uint64_t fields, ChatFeedId feed);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
