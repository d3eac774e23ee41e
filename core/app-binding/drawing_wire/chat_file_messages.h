#pragma once

// The messages of chat file and photo viewings (kinds 119 to 123, 138, 139,
// 145, 176, 177, 201, 202, 206, 207), of row photos' films, drags and QR
// codes and the composer's pasted picture (150 to 153, 208, 209, 211 to 215),
// and the picture messages of screen instances (114 to 117).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app-binding/drawing_wire/shared_records.h"
#include "core/base/cbor_reader.h"

namespace tavrin::drawing_wire {

// --- Viewings: every message names the viewing by its id. ---
struct ChatFileStood {};         // 119
struct ChatFileEnded {};         // 120
struct ChatFileSaveChosen {      // 121
  std::string path;
  friend bool operator==(const ChatFileSaveChosen&, const ChatFileSaveChosen&) = default;
};
struct ChatFileStream {};        // 122, asked
struct ChatFileSharedItem {};    // 123, asked
struct ChatPhotoShown {          // 138
  std::uint32_t photo = 0;
  friend bool operator==(const ChatPhotoShown&, const ChatPhotoShown&) = default;
};
struct ChatPhotoSaveChosen {     // 139
  std::uint32_t photo = 0;
  std::string path;
  friend bool operator==(const ChatPhotoSaveChosen&, const ChatPhotoSaveChosen&) = default;
};
// Kinds 145 (asked: the photo's picture) and 206 (look for a QR code in it);
// the flag says which of the photo's pictures the viewer draws.
struct ChatPhotoPicture {
  bool qr = false;  // kind 206
  std::uint32_t photo = 0;
  bool picture_flag = false;
  friend bool operator==(const ChatPhotoPicture&, const ChatPhotoPicture&) = default;
};
struct ChatFileTextPieces {      // 176, asked
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  friend bool operator==(const ChatFileTextPieces&, const ChatFileTextPieces&) = default;
};
struct ChatFileTextFind {        // 177, asked; start need not lie before end
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string text;
  bool backward = false;
  bool ignore_case = false;
  friend bool operator==(const ChatFileTextFind&, const ChatFileTextFind&) = default;
};
struct ChatFileLinkPressed {     // 201: the link's two texts as the document view reports them
  std::string first;
  std::string second;
  friend bool operator==(const ChatFileLinkPressed&, const ChatFileLinkPressed&) = default;
};
// Kinds 202 (copy the photo) and 207 (its QR chip was pressed).
struct ChatViewedPhotoAction {
  bool qr_pressed = false;
  std::uint32_t photo = 0;
  friend bool operator==(const ChatViewedPhotoAction&, const ChatViewedPhotoAction&) = default;
};
constexpr bool operator==(const ChatFileStood&, const ChatFileStood&) { return true; }
constexpr bool operator==(const ChatFileEnded&, const ChatFileEnded&) { return true; }
constexpr bool operator==(const ChatFileStream&, const ChatFileStream&) { return true; }
constexpr bool operator==(const ChatFileSharedItem&, const ChatFileSharedItem&) { return true; }

struct ChatFileToCore {
  std::uint64_t viewing = 0;
  std::variant<ChatFileStood, ChatFileEnded, ChatFileSaveChosen, ChatFileStream, ChatFileSharedItem, ChatPhotoShown,
               ChatPhotoSaveChosen, ChatPhotoPicture, ChatFileTextPieces, ChatFileTextFind, ChatFileLinkPressed,
               ChatViewedPhotoAction>
      message;
  friend bool operator==(const ChatFileToCore&, const ChatFileToCore&) = default;
};

// --- Row photos, films, drags and the composer's picture. ---
struct ChatPhotoFilm {
  std::uint64_t feed = 0;
  std::string row;
  std::uint32_t photo = 0;
  friend bool operator==(const ChatPhotoFilm&, const ChatPhotoFilm&) = default;
};
// Kinds 150 (wanted), 151 (let go) and 152 (asked: its stream).
struct ChatPhotoFilmToCore {
  enum class Case : std::uint8_t { wanted, let_go, stream };
  Case what = Case::wanted;
  ChatPhotoFilm film;
  friend bool operator==(const ChatPhotoFilmToCore&, const ChatPhotoFilmToCore&) = default;
};
struct ChatComposerPastePicture {  // 153
  std::uint64_t feed = 0;
  friend bool operator==(const ChatComposerPastePicture&, const ChatComposerPastePicture&) = default;
};
// Kinds 208 (look for a QR code in the photo's still) and 209 (its chip was
// pressed).
struct RowPhotoQrToCore {
  bool pressed = false;
  std::uint64_t feed = 0;
  std::uint64_t photo = 0;
  friend bool operator==(const RowPhotoQrToCore&, const RowPhotoQrToCore&) = default;
};
// Kinds 211 (a row photo) and 215 (a row file) dragged out, asked: the drag id.
struct ChatRowItemDragged {
  bool file = false;
  std::uint64_t feed = 0;
  std::string row;
  std::uint32_t index = 0;
  friend bool operator==(const ChatRowItemDragged&, const ChatRowItemDragged&) = default;
};
struct ChatViewedPhotoDragged {  // 212, asked
  std::uint64_t viewing = 0;
  std::uint32_t photo = 0;
  friend bool operator==(const ChatViewedPhotoDragged&, const ChatViewedPhotoDragged&) = default;
};
struct ChatPhotoDragEnded {  // 213
  std::uint64_t drag = 0;
  bool dropped = false;
  friend bool operator==(const ChatPhotoDragEnded&, const ChatPhotoDragEnded&) = default;
};
struct ChatPhotoDragItem {  // 214, asked
  std::uint64_t drag = 0;
  friend bool operator==(const ChatPhotoDragItem&, const ChatPhotoDragItem&) = default;
};

// --- Pictures of screen instances. ---
struct ShownImage {
  std::uint64_t node = 0;
  std::string prop;
  std::uint32_t pixels = 0;
  friend bool operator==(const ShownImage&, const ShownImage&) = default;
};
struct ImagesShown {  // 114
  ReportTarget target;
  std::vector<ShownImage> images;
  friend bool operator==(const ImagesShown&, const ImagesShown&) = default;
};
// Kinds 115 (asked: the picture behind an image prop) and 117 (the desktop
// could not read it).
struct PictureOfProp {
  bool unreadable = false;
  ReportTarget target;
  std::uint64_t node = 0;
  std::string prop;
  std::uint64_t picture = 0;
  friend bool operator==(const PictureOfProp&, const PictureOfProp&) = default;
};
struct PictureReleased {  // 116
  std::uint64_t hold = 1;  // never 0
  friend bool operator==(const PictureReleased&, const PictureReleased&) = default;
};

using ChatFileMessage = std::variant<ChatFileToCore, ChatPhotoFilmToCore, ChatComposerPastePicture, RowPhotoQrToCore,
                                     ChatRowItemDragged, ChatViewedPhotoDragged, ChatPhotoDragEnded,
                                     ChatPhotoDragItem, ImagesShown, PictureOfProp, PictureReleased>;

// Reads the places of one of the kinds above; none for another kind.
[[nodiscard]] Result<std::optional<ChatFileMessage>> read_chat_file_message(std::uint64_t kind, cbor::Reader& reader,
                                                                           cbor::Places& places);

}  // namespace tavrin::drawing_wire
