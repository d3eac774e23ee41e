#pragma once

// The desktop-to-core messages of a chat file or photo viewing: its sheet
// stood or ended, save places chosen, photos shown, copied, saved or searched
// for a QR symbol, links pressed, the asks for what a viewer draws, the films
// of a feed's row photos, and the drags of a photo or file out of the app.
// Written through a `ToCoreWriter`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/chat_files.h"
#include "desktop/DrawingWire/pictures.h"
#include "desktop/DrawingWire/to_core_writer.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

// A find over a range of a text file, as the accessibility tree asks it.
struct ChatFileTextSearch {
  std::uint64_t start = 0, end = 0;
  std::string text;
  bool backward = false, ignore_case = false;
};

namespace decode {
// Null as no drag, otherwise the drag the core has begun.
std::optional<ChatPhotoDragId> optional_drag(DrawingWireReader& reader);
}  // namespace decode

namespace answer_forms {
extern const AnswerForm<std::optional<ChatPhotoDragId>> chat_row_photo_dragged;     // 211
extern const AnswerForm<std::optional<ChatPhotoDragId>> chat_viewed_photo_dragged;  // 212
extern const AnswerForm<std::optional<ChatPhotoDragId>> chat_row_file_dragged;      // 215
}  // namespace answer_forms

class ChatFileMessages {
 public:
  explicit ChatFileMessages(ToCoreWriter& writer) : writer_(writer) {}

  ToldMessage stood(ChatFileViewingId viewing);                                           // 119
  ToldMessage ended(ChatFileViewingId viewing);                                           // 120
  ToldMessage save_chosen(ChatFileViewingId viewing, std::string_view path);              // 121
  AskedMessage<std::optional<ChatFileStreamHandOver>> stream(ChatFileViewingId viewing);  // 122
  AskedMessage<std::optional<ChatFileItemHandOver>> shared_item(ChatFileViewingId viewing);  // 123
  ToldMessage photo_shown(ChatFileViewingId viewing, std::uint32_t index);                // 138
  ToldMessage photo_save_chosen(ChatFileViewingId viewing, std::uint32_t index, std::string_view path);  // 139
  AskedMessage<std::optional<ImagePicture>> photo_picture(ChatFileViewingId viewing, std::uint32_t index,
                                                          bool original);                 // 145
  ToldMessage film_wanted(ChatFeedId feed, const ChatPhotoFilm& film);                    // 150
  ToldMessage film_let_go(ChatFeedId feed, const ChatPhotoFilm& film);                    // 151
  AskedMessage<std::optional<ChatFileStreamHandOver>> film_stream(ChatFeedId feed, const ChatPhotoFilm& film);  // 152
  AskedMessage<std::optional<std::vector<std::string>>> text_pieces(ChatFileViewingId viewing, std::uint64_t first,
                                                                    std::uint64_t count);  // 176
  AskedMessage<std::optional<ChatFileTextFound>> text_find(ChatFileViewingId viewing,
                                                           const ChatFileTextSearch& search);  // 177
  ToldMessage link_pressed(ChatFileViewingId viewing, std::string_view address, std::string_view shown);  // 201
  ToldMessage photo_copy(ChatFileViewingId viewing, std::uint32_t index);                 // 202
  ToldMessage photo_qr_asked(ChatFileViewingId viewing, std::uint32_t index, bool original);  // 206
  ToldMessage photo_qr_pressed(ChatFileViewingId viewing, std::uint32_t index);           // 207
  // Kinds 211 and 215: `form` is one of the two row drag forms and names the
  // kind written.
  AskedMessage<std::optional<ChatPhotoDragId>> row_item_dragged(
      const AnswerForm<std::optional<ChatPhotoDragId>>& form, ChatFeedId feed, const ChatRowId& row,
      std::uint32_t index);
  AskedMessage<std::optional<ChatPhotoDragId>> viewed_photo_dragged(ChatFileViewingId viewing,
                                                                    std::uint32_t index);  // 212
  ToldMessage drag_ended(ChatPhotoDragId drag, bool taken);                               // 213
  AskedMessage<std::optional<ChatFileItemHandOver>> drag_item(ChatPhotoDragId drag);      // 214

 private:
  void begin_for_viewing(std::uint64_t kind, std::uint64_t fields, ChatFileViewingId viewing);
  void begin_film(std::uint64_t kind, ChatFeedId feed, const ChatPhotoFilm& film);
  DrawingWireBuffer& out() { return writer_.buffer(); }
  std::span<const std::uint8_t> written() { return writer_.buffer().written(); }

  ToCoreWriter& writer_;
};

}  // namespace tavrin::desktop::drawing_wire
