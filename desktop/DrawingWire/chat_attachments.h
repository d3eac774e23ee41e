#pragma once

// The attachment column of a chat bubble (photos, files with their video
// cards, page references, lines that could not be resolved) and the photo
// attachment record that files, photos and agent requests share. Optional
// numbers keep whether they came, so an absent key and a present zero differ.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/DrawingWire/drawing_wire_reader.h"

namespace tavrin::desktop::drawing_wire {

struct ChatPixelSize {
  std::uint32_t width = 0, height = 0;
  bool operator==(const ChatPixelSize&) const = default;
};

namespace chat_thumbnail {
struct Pending {
  bool operator==(const Pending&) const = default;
};
struct Arrived {
  std::uint64_t picture = 0;
  bool operator==(const Arrived&) const = default;
};
struct Failed {
  bool operator==(const Failed&) const = default;
};
}  // namespace chat_thumbnail
// Wire cases: 0 pending, 1 arrived, 2 failed.
using ChatThumbnail = std::variant<chat_thumbnail::Pending, chat_thumbnail::Arrived, chat_thumbnail::Failed>;

struct ChatPhoto {
  std::string path;
  std::optional<ChatPixelSize> size;
  std::optional<std::string> key2_text;
  bool key3_flag = false;
  std::optional<std::string> key4_text;
  std::optional<std::uint64_t> key5_number;
  std::optional<std::uint32_t> key6_number;
  std::optional<double> key7_number;
  std::optional<std::uint8_t> file_class;  // 0..1
  bool key9_flag = false;
  std::optional<std::uint32_t> key10_number;
  bool key11_flag = false;
  std::optional<std::string> key12_text;
  ChatThumbnail still;
  bool operator==(const ChatPhoto&) const = default;
};

struct ChatRowPhoto {
  ChatPhoto attachment;
  std::string name;
  bool operator==(const ChatRowPhoto&) const = default;
};

enum class ChatFileFamily : std::uint8_t {
  Plain, Pdf, Document, Spreadsheet, Presentation, Archive, Audio, Video, Code, Design
};

struct ChatRowFileMetaLine {
  std::string first, second;
  bool operator==(const ChatRowFileMetaLine&) const = default;
};

struct ChatRowVideo {
  std::optional<std::string> caption;
  ChatThumbnail first_picture;
  bool operator==(const ChatRowVideo&) const = default;
};

struct ChatRowFile {
  ChatPhoto attachment;
  std::string display_name, suffix;
  std::optional<ChatRowFileMetaLine> meta_line;
  ChatFileFamily family{};
  std::string mark_label;
  std::optional<ChatRowVideo> video;
  bool operator==(const ChatRowFile&) const = default;
};

struct ChatPageRef {
  std::string path;
  std::optional<std::string> key1_text;
  bool operator==(const ChatPageRef&) const = default;
};

struct ChatUnresolvedLine {
  std::string label;
  bool key2_flag = false;
  std::uint8_t copy = 0;  // 0..1
  bool operator==(const ChatUnresolvedLine&) const = default;
};

struct ChatAttachmentColumn {
  std::string id;
  std::vector<ChatRowFile> files;
  std::vector<ChatPageRef> pages;
  std::vector<ChatUnresolvedLine> unresolved_lines;
  std::vector<ChatRowPhoto> photos;
  bool operator==(const ChatAttachmentColumn&) const = default;
};

namespace decode {
ChatAttachmentColumn attachment_column(DrawingWireReader& reader);
ChatPhoto chat_photo(DrawingWireReader& reader);
ChatFileFamily file_family(DrawingWireReader& reader);
// [width, height], unsigned 32-bit each.
ChatPixelSize pixel_size(DrawingWireReader& reader);
}  // namespace decode

}  // namespace tavrin::desktop::drawing_wire
