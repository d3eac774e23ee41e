#pragma once

// What the core sends when the person opens a file or photo of a chat: the
// sheet that shows it, the save dialog and share sheet the desktop raises for
// it, the original of a viewed photo and the QR chip found on it; the answers
// of the asks a file viewer makes; and the markdown document a sheet carries
// as bytes. Text forms leave out file names and contents.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "desktop/DrawingWire/chat_attachments.h"
#include "desktop/DrawingWire/chat_blocks.h"
#include "desktop/DrawingWire/chat_feed.h"
#include "desktop/DrawingWire/drawing_wire_reader.h"
#include "desktop/DrawingWire/window_records.h"
#include "desktop/DrawingWire/wire_records.h"

namespace tavrin::desktop::drawing_wire {

struct ChatFileViewingIdTag {
  static constexpr const char* name = "ChatFileViewingId";
};
using ChatFileViewingId = WireNumber<ChatFileViewingIdTag>;

// Where the file was opened, so its sheet or OS surface stands over that window.
struct ChatFileOrigin {
  WindowId window;
  ScreenInstanceNumber instance;
  std::optional<RenderNodeNumber> node;
  bool operator==(const ChatFileOrigin&) const = default;
};

struct ChatViewedPhoto {
  bool still = false;
  std::string spoken, name;
  bool operator==(const ChatViewedPhoto&) const = default;
};

struct ChatFileTextFound {
  std::uint64_t start = 0, end = 0;
  bool operator==(const ChatFileTextFound&) const = default;
};

// The address of an OS stream object the core hands over; never zero.
struct ChatFileStreamHandOver {
  std::uint64_t stream = 0;
  std::string content_type;
  bool operator==(const ChatFileStreamHandOver&) const = default;
};
struct ChatFileItemHandOver {
  std::uint64_t item = 0;
  bool operator==(const ChatFileItemHandOver&) const = default;
};

enum class ChatFilePictureKind : std::uint8_t { Png, Jpeg, Gif, Bmp, Tiff, WebP, Heif };

namespace file_body {
struct Video {
  std::optional<ChatPixelSize> size;
  std::string sentence, play_label, pause_label;
  bool operator==(const Video&) const = default;
};
struct MarkdownDocument {
  std::vector<std::uint8_t> document;  // read with `read_viewed_document`
  bool operator==(const MarkdownDocument&) const = default;
};
struct Picture {
  ChatFilePictureKind kind{};
  ChatPixelSize size;
  std::vector<std::uint8_t> picture;  // encoded
  std::string sentence;
  bool operator==(const Picture&) const = default;
};
// How many letters each piece of the file's text holds; the pieces are asked
// for separately.
struct Text {
  std::vector<std::uint32_t> letters;
  bool operator==(const Text&) const = default;
};
struct Unshown {
  std::string sentence;
  bool operator==(const Unshown&) const = default;
};
struct Photos {
  std::uint32_t first = 0;
  std::vector<ChatViewedPhoto> photos;
  std::string previous_label, next_label;
  bool operator==(const Photos&) const = default;
};
}  // namespace file_body
using ChatFileSheetBody = std::variant<file_body::Video, file_body::MarkdownDocument, file_body::Picture,
                                       file_body::Text, file_body::Unshown, file_body::Photos>;

struct ChatFileSheet {
  std::string title, close_label, save_label, suggested_name;
  ChatFileSheetBody body;
  bool operator==(const ChatFileSheet&) const = default;
};
// "ChatFileSheet(Picture)": the body's case only, none of the texts.
std::string to_string(const ChatFileSheet& sheet);

namespace viewed_document {
struct Blocks {
  std::vector<ChatMarkdownBlock> blocks;
  bool operator==(const Blocks&) const = default;
};
struct Unreadable {
  std::string text;
  bool operator==(const Unreadable&) const = default;
};
}  // namespace viewed_document
using ChatViewedDocument = std::variant<viewed_document::Blocks, viewed_document::Unreadable>;

namespace chat_file {
struct Sheet {
  ChatFileViewingId viewing;
  ChatFileOrigin origin;
  ChatFileSheet content;
  bool operator==(const Sheet&) const = default;
};
struct SaveDialog {
  ChatFileViewingId viewing;
  ChatFileOrigin origin;
  std::string suggested_name;
  bool operator==(const SaveDialog&) const = default;
};
// An empty title makes the desktop end the viewing without a share sheet.
struct Share {
  ChatFileViewingId viewing;
  ChatFileOrigin origin;
  std::string title;
  bool operator==(const Share&) const = default;
};
struct PhotoOriginal {
  ChatFileViewingId viewing;
  std::uint32_t photo = 0;
  bool original = false, saves = false;
  bool operator==(const PhotoOriginal&) const = default;
};
struct PhotoQrLinked {
  ChatFileViewingId viewing;
  std::uint32_t photo = 0;
  ChatPhotoQrChip chip;
  bool operator==(const PhotoQrLinked&) const = default;
};
}  // namespace chat_file
// Kinds 22, 23, 24, 29 and 77.
using ChatFileToDrawing = std::variant<chat_file::Sheet, chat_file::SaveDialog, chat_file::Share,
                                       chat_file::PhotoOriginal, chat_file::PhotoQrLinked>;

// Reads the bytes of a markdown document body as one whole value.
tl::expected<ChatViewedDocument, DrawingWireFault> read_viewed_document(std::span<const std::uint8_t> bytes);

namespace decode {
ChatFileOrigin chat_file_origin(DrawingWireReader& reader);
ChatFileToDrawing chat_file_message(std::uint64_t kind, DrawingWirePlaces& places, DrawingWireReader& reader);
std::optional<ChatFileStreamHandOver> optional_stream(DrawingWireReader& reader);
std::optional<ChatFileItemHandOver> optional_item(DrawingWireReader& reader);
std::optional<std::vector<std::string>> optional_pieces(DrawingWireReader& reader);
std::optional<ChatFileTextFound> optional_found(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
