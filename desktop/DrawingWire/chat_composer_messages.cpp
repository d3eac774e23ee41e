#include "desktop/DrawingWire/chat_composer_messages.h"

namespace tavrin::desktop::drawing_wire {

void ChatComposerMessages::begin_feed(std::uint64_t kind, std::uint64_t fields, ChatFeedId feed) {
  writer_.begin(kind, fields);
  out().head(0x00, feed.raw_value);
}

ToldMessage ChatComposerMessages::text_edited(ChatFeedId feed, std::string_view text) {
  begin_feed(37, 2, feed);
  out().text(text);
  return {written()};
}

ToldMessage ChatComposerMessages::start_reply(ChatFeedId feed, const ChatRowId& row) {
  begin_feed(38, 2, feed);
  out().text(row.text);
  return {written()};
}

ToldMessage ChatComposerMessages::alert_seen(ChatFeedId feed, std::uint64_t alert) {
  begin_feed(41, 2, feed);
  out().head(0x00, alert);
  return {written()};
}

ToldMessage ChatComposerMessages::attach(ChatFeedId feed, std::span<const std::string> paths, ChatRoomOfferDoor door) {
  const auto door_number = case_numbers::checked(door, ChatRoomOfferDoor::Paste, "ChatComposerMessages::attach");
  begin_feed(45, 3, feed);
  out().head(0x80, paths.size());
  for (const auto& path : paths) out().text(path);
  out().head(0x00, door_number);
  return {written()};
}

ToldMessage ChatComposerMessages::attachment(std::uint64_t kind, ChatFeedId feed,
                                             const ChatRoomComposerAttachmentId& id) {
  begin_feed(kind, 2, feed);
  out().text(id.text);
  return {written()};
}

AskedMessage<ChatCardAttachOutcome> ChatComposerMessages::card_attach(ChatFeedId feed, ScreenInstanceNumber card) {
  begin_feed(48, 2, feed);
  out().head(0x00, card.raw_value);
  return {answer_forms::chat_card_attach, written()};
}

ToldMessage ChatComposerMessages::card_detach(ChatFeedId feed, ScreenInstanceNumber card) {
  begin_feed(49, 2, feed);
  out().head(0x00, card.raw_value);
  return {written()};
}

AskedMessage<std::optional<ImagePicture>> ChatComposerMessages::mini_app_picture(ChatFeedId feed,
                                                                                 ChatMiniAppPictureNumber picture) {
  begin_feed(125, 2, feed);
  out().head(0x00, picture.raw_value);
  return {answer_forms::chat_feed_mini_app_picture, written()};
}

AskedMessage<ChatRoomTextPaste> ChatComposerMessages::paste_text(ChatFeedId feed, std::string_view text) {
  begin_feed(134, 2, feed);
  out().text(text);
  return {answer_forms::chat_composer_paste_text, written()};
}

AskedMessage<std::optional<ImagePicture>> ChatComposerMessages::feed_picture(ChatFeedId feed, PictureNumber picture) {
  begin_feed(136, 2, feed);
  out().head(0x00, picture.raw_value);
  return {answer_forms::chat_feed_picture, written()};
}

ToldMessage ChatComposerMessages::feed_picture_unreadable(ChatFeedId feed, PictureNumber picture) {
  begin_feed(137, 2, feed);
  out().head(0x00, picture.raw_value);
  return {written()};
}

ToldMessage ChatComposerMessages::camera_entry(ChatFeedId feed) {
  begin_feed(160, 1, feed);
  return {written()};
}

ToldMessage ChatComposerMessages::dictation_press(ChatFeedId feed, const std::optional<std::string>& text) {
  begin_feed(185, 2, feed);
  if (text) {
    out().text(*text);
  } else {
    out().null();
  }
  return {written()};
}

}  // namespace tavrin::desktop::drawing_wire
