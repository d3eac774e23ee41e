#include "desktop/DrawingWire/chat_file_messages.h"

namespace tavrin::desktop::drawing_wire {

namespace decode {
std::optional<ChatPhotoDragId> optional_drag(DrawingWireReader& reader) {
  if (reader.try_read_null()) return std::nullopt;
  return ChatPhotoDragId{read::unsigned64(reader)};
}
}  // namespace decode

namespace answer_forms {
const AnswerForm<std::optional<ChatPhotoDragId>> chat_row_photo_dragged{211, decode::optional_drag};
const AnswerForm<std::optional<ChatPhotoDragId>> chat_viewed_photo_dragged{212, decode::optional_drag};
const AnswerForm<std::optional<ChatPhotoDragId>> chat_row_file_dragged{215, decode::optional_drag};
}  // namespace answer_forms

void ChatFileMessages::begin_for_viewing(std::uint64_t kind, std::uint64_t fields, ChatFileViewingId viewing) {
  writer_.begin(kind, fields);
  out().head(0x00, viewing.raw_value);
}

void ChatFileMessages::begin_film(std::uint64_t kind, ChatFeedId feed, const ChatPhotoFilm& film) {
  writer_.begin(kind, 1);
  out().head(0x80, 3);
  out().head(0x00, feed.raw_value);
  out().text(film.row.text);
  out().head(0x00, film.photo);
}

ToldMessage ChatFileMessages::stood(ChatFileViewingId viewing) {
  begin_for_viewing(119, 1, viewing);
  return {written()};
}

ToldMessage ChatFileMessages::ended(ChatFileViewingId viewing) {
  begin_for_viewing(120, 1, viewing);
  return {written()};
}

ToldMessage ChatFileMessages::save_chosen(ChatFileViewingId viewing, std::string_view path) {
  begin_for_viewing(121, 2, viewing);
  out().text(path);
  return {written()};
}

AskedMessage<std::optional<ChatFileStreamHandOver>> ChatFileMessages::stream(ChatFileViewingId viewing) {
  begin_for_viewing(122, 1, viewing);
  return {answer_forms::chat_file_stream, written()};
}

AskedMessage<std::optional<ChatFileItemHandOver>> ChatFileMessages::shared_item(ChatFileViewingId viewing) {
  begin_for_viewing(123, 1, viewing);
  return {answer_forms::chat_file_shared_item, written()};
}

ToldMessage ChatFileMessages::photo_shown(ChatFileViewingId viewing, std::uint32_t index) {
  begin_for_viewing(138, 2, viewing);
  out().head(0x00, index);
  return {written()};
}

ToldMessage ChatFileMessages::photo_save_chosen(ChatFileViewingId viewing, std::uint32_t index,
                                                std::string_view path) {
  begin_for_viewing(139, 3, viewing);
  out().head(0x00, index);
  out().text(path);
  return {written()};
}

AskedMessage<std::optional<ImagePicture>> ChatFileMessages::photo_picture(ChatFileViewingId viewing,
                                                                          std::uint32_t index, bool original) {
  begin_for_viewing(145, 3, viewing);
  out().head(0x00, index);
  out().boolean(original);
  return {answer_forms::chat_photo_picture, written()};
}

ToldMessage ChatFileMessages::film_wanted(ChatFeedId feed, const ChatPhotoFilm& film) {
  begin_film(150, feed, film);
  return {written()};
}

ToldMessage ChatFileMessages::film_let_go(ChatFeedId feed, const ChatPhotoFilm& film) {
  begin_film(151, feed, film);
  return {written()};
}

AskedMessage<std::optional<ChatFileStreamHandOver>> ChatFileMessages::film_stream(ChatFeedId feed,
                                                                                  const ChatPhotoFilm& film) {
  begin_film(152, feed, film);
  return {answer_forms::chat_photo_film_stream, written()};
}

AskedMessage<std::optional<std::vector<std::string>>> ChatFileMessages::text_pieces(ChatFileViewingId viewing,
                                                                                    std::uint64_t first,
                                                                                    std::uint64_t count) {
  begin_for_viewing(176, 3, viewing);
  out().head(0x00, first);
  out().head(0x00, count);
  return {answer_forms::chat_file_text_pieces, written()};
}

AskedMessage<std::optional<ChatFileTextFound>> ChatFileMessages::text_find(ChatFileViewingId viewing,
                                                                           const ChatFileTextSearch& search) {
  begin_for_viewing(177, 6, viewing);
  out().head(0x00, search.start);
  out().head(0x00, search.end);
  out().text(search.text);
  out().boolean(search.backward);
  out().boolean(search.ignore_case);
  return {answer_forms::chat_file_text_find, written()};
}

ToldMessage ChatFileMessages::link_pressed(ChatFileViewingId viewing, std::string_view address,
                                           std::string_view shown) {
  begin_for_viewing(201, 3, viewing);
  out().text(address);
  out().text(shown);
  return {written()};
}

ToldMessage ChatFileMessages::photo_copy(ChatFileViewingId viewing, std::uint32_t index) {
  begin_for_viewing(202, 2, viewing);
  out().head(0x00, index);
  return {written()};
}

ToldMessage ChatFileMessages::photo_qr_asked(ChatFileViewingId viewing, std::uint32_t index, bool original) {
  begin_for_viewing(206, 3, viewing);
  out().head(0x00, index);
  out().boolean(original);
  return {written()};
}

ToldMessage ChatFileMessages::photo_qr_pressed(ChatFileViewingId viewing, std::uint32_t index) {
  begin_for_viewing(207, 2, viewing);
  out().head(0x00, index);
  return {written()};
}

AskedMessage<std::optional<ChatPhotoDragId>> ChatFileMessages::row_item_dragged(
    const AnswerForm<std::optional<ChatPhotoDragId>>& form, ChatFeedId feed, const ChatRowId& row,
    std::uint32_t index) {
  if (form.kind != 211 && form.kind != 215) {
    program_fault("ChatFileMessages::row_item_dragged", "kind " + std::to_string(form.kind) + " is no row drag");
  }
  writer_.begin(form.kind, 3);
  out().head(0x00, feed.raw_value);
  out().text(row.text);
  out().head(0x00, index);
  return {form, written()};
}

AskedMessage<std::optional<ChatPhotoDragId>> ChatFileMessages::viewed_photo_dragged(ChatFileViewingId viewing,
                                                                                    std::uint32_t index) {
  begin_for_viewing(212, 2, viewing);
  out().head(0x00, index);
  return {answer_forms::chat_viewed_photo_dragged, written()};
}

ToldMessage ChatFileMessages::drag_ended(ChatPhotoDragId drag, bool taken) {
  writer_.begin(213, 2);
  out().head(0x00, drag.raw_value);
  out().boolean(taken);
  return {written()};
}

AskedMessage<std::optional<ChatFileItemHandOver>> ChatFileMessages::drag_item(ChatPhotoDragId drag) {
  writer_.begin(214, 1);
  out().head(0x00, drag.raw_value);
  return {answer_forms::chat_photo_drag_item, written()};
}

}  // namespace tavrin::desktop::drawing_wire
